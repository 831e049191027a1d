// A probe's alarm state in words, beside the colour the console gives it (board.css): never told
// by colour alone.

import { levelText } from './readings.js';

// "ALARM > 10 V/m", "LOW < 2 V/m", "WARNING, limit 10 V/m" (the message does not carry the
// warning level), with ", stale" for a state whose readings stopped and ", acknowledged" once the
// operator acknowledged it; "" when normal. Levels in the unit the readings show in.
export function alarmWords(alarm, unit) {
  const level = (value) => levelText(value, unit, alarm.limit);
  let words;
  if (alarm.state === 'alarm') words = 'ALARM' + (alarm.limit === null ? '' : ' > ' + level(alarm.limit));
  else if (alarm.state === 'low') words = 'LOW' + (alarm.lower === null ? '' : ' < ' + level(alarm.lower));
  else if (alarm.state === 'warning') words = 'WARNING' + (alarm.limit === null ? '' : ', limit ' + level(alarm.limit));
  else return '';
  if (alarm.stale) words += ', stale';
  if (alarm.acknowledged) words += ', acknowledged';
  return words;
}
