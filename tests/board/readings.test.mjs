// The board's readings, units, alarm words and messages, as pure functions (board/src).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { alarmWords } from '../../board/src/alarms.js';
import { alarmMessage, parseTopic, readingMessage, sentNumber, statusMessage } from '../../board/src/messages.js';
import { DISPLAY_UNITS, VOLTS_PER_METRE, fixedText, levelText, parseDisplayUnit, shownReading } from
  '../../board/src/readings.js';

const unit = (word) => parseDisplayUnit(word);

test('readings are written as the console writes them: three decimals of the float', () => {
  // What the console's ReadingText gives for the same 32-bit floats (checked against Qt's
  // QString::number(double(v), 'f', 3)).
  for (const [sent, shows] of [
    [12.5, '12.500'], [23.076038, '23.076'], [1e-7, '0.000'], [-0.0001, '-0.000'], [-0, '0.000'],
    [0.0625, '0.063'], [-0.0625, '-0.063'], // an exact half goes away from zero
    [1.0025, '1.003'], // the float is 1.00250005..., the double of the text 1.00249999...
    [999.9995, '1000.000'],
    [1e20, '100000002004087734272.000'], [3.4028235e38, '340282346638528859811704183484516925440.000'],
    [NaN, 'NaN'], [Infinity, 'Inf'], [-Infinity, '-Inf'],
  ])
    assert.equal(shownReading(sent).number, shows, 'reading ' + sent);
  assert.deepEqual(shownReading(null), { number: '—', unit: 'V/m' });
  assert.equal(fixedText(0.0625), '0.063');
});

test('the console\'s units and conversions, a share of the limit only with a limit', () => {
  for (const [word, reading, limit, shows] of [
    ['dBuV/m', 10, null, '140.000 dBµV/m'],
    ['dBuV/m', 1.0004029, null, '120.004 dBµV/m'], // the double is 120.0034999..., the float 120.0035...
    ['dBuV/m', 0, null, '-Inf dBµV/m'], ['dBuV/m', -2, null, '-Inf dBµV/m'],
    ['dBuV/m', Infinity, null, 'Inf dBµV/m'], ['dBuV/m', NaN, null, 'NaN dBµV/m'],
    ['W/m2', 10, null, '0.265 W/m²'], ['W/m2', -3, null, '-0.024 W/m²'],
    ['mW/cm2', 12.5, null, '0.041 mW/cm²'], ['mW/cm2', -Infinity, null, '-Inf mW/cm²'],
    ['% of limit', 12.5, 10, '125.000 % of limit'], ['% of limit', 5, 0, 'Inf % of limit'],
    ['% of limit', 12.5, null, '12.500 V/m'], // no limit: V/m, as the console's ProbeUnit
    ['V/m', 12.5, 10, '12.500 V/m'],
  ]) {
    const { number, unit: text } = shownReading(reading, unit(word), limit);
    assert.equal(number + ' ' + text, shows, `${reading} in ${word} (limit ${limit})`);
  }
  assert.deepEqual(shownReading(null, unit('W/m2')), { number: '—', unit: 'W/m²' });
  assert.equal(shownReading(1, VOLTS_PER_METRE, null, 'V\\m').unit, 'V\\m', 'V/m keeps the unit as sent');
});

test('a unit is named as the settings name it, in any case', () => {
  for (const [word, setting] of [
    ['V/m', 'V/m'], ['dBuV/m', 'dBuV/m'], ['DBUV/M', 'dBuV/m'], [' dBµV/m ', 'dBuV/m'], ['w/m2', 'W/m2'],
    ['W/m²', 'W/m2'], ['mW/cm2', 'mW/cm2'], ['mw/cm²', 'mW/cm2'], ['% of limit', '% of limit'], ['%', '% of limit'],
  ])
    assert.equal(parseDisplayUnit(word)?.setting, setting, JSON.stringify(word));
  for (const word of ['', 'dB', 'V', null, undefined]) assert.equal(parseDisplayUnit(word), null, String(word));
  assert.equal(DISPLAY_UNITS.length, 5);
});

test('alarm states in words, with their levels in the unit shown', () => {
  const alarm = (state, more = {}) => ({ state, limit: 10, lower: 2, stale: false, acknowledged: false, ...more });
  for (const [a, word, words] of [
    [alarm('normal'), 'V/m', ''],
    [alarm('alarm'), 'V/m', 'ALARM > 10 V/m'],
    [alarm('low'), 'V/m', 'LOW < 2 V/m'],
    [alarm('warning'), 'V/m', 'WARNING, limit 10 V/m'],
    [alarm('alarm'), 'dBuV/m', 'ALARM > 140 dBµV/m'],
    [alarm('alarm', { limit: 12.34 }), 'W/m2', 'ALARM > 0.404 W/m²'],
    [alarm('low'), '% of limit', 'LOW < 20 % of limit'],
    [alarm('alarm', { stale: true, acknowledged: true }), 'V/m', 'ALARM > 10 V/m, stale, acknowledged'],
    [alarm('alarm', { limit: null }), 'V/m', 'ALARM'],
  ])
    assert.equal(alarmWords(a, unit(word)), words, JSON.stringify(a) + ' in ' + word);
  assert.equal(levelText(0.5), '0.5 V/m');
});

test('topics: a bench\'s status, its probes\' readings and alarms; nothing else', () => {
  for (const [topic, where] of [
    ['lab/bench-1/status', { bench: 'lab/bench-1', kind: 'status' }],
    ['lab/bench-1/07', { bench: 'lab/bench-1', kind: 'reading', address: '07' }],
    ['lab/bench-1/07/alarm', { bench: 'lab/bench-1', kind: 'alarm', address: '07' }],
    ['bench/42', { bench: 'bench', kind: 'reading', address: '42' }],
    ['07/alarm', null], ['status', null], ['lab/bench-1/7', null], ['lab/bench-1/007', null],
    ['lab/bench-1/07/other', null], ['lab/x/alarm', null],
  ])
    assert.deepEqual(parseTopic(topic), where, topic);
});

test('messages: what is not as the benches send it reads as nothing, or as normal', () => {
  const time = '2026-12-15T10:41:07.123Z';
  assert.deepEqual(readingMessage(JSON.stringify({ time, address: '03', identity: 'FT71W 0312', reading: 12.5,
                                                   unit: 'V/m', status: 'good' })),
                   { time: Date.parse(time), identity: 'FT71W 0312', reading: 12.5, unit: 'V/m', status: 'good' });
  // A bench's test context and correction are left aside; an uncalibrated reading says so.
  assert.deepEqual(readingMessage(JSON.stringify({ time, address: '03', identity: 'FT71W 0312', reading: 12.5,
                                                   unit: 'V/m', status: 'uncal', frequency_hz: 6e9,
                                                   polarisation: 'H', point: 'A1', forward_dbm: 'SAT',
                                                   raw_reading: 12.5 })),
                   { time: Date.parse(time), identity: 'FT71W 0312', reading: 12.5, unit: 'V/m', status: 'uncal' });
  assert.deepEqual(readingMessage('{"reading": "-Inf", "status": "bogus", "identity": 5}'),
                   { time: NaN, identity: '', reading: -Infinity, unit: '', status: '' });
  for (const text of ['', 'x', '[1]', '12', 'null']) assert.equal(readingMessage(text), null, text);
  assert.deepEqual(alarmMessage('{"state": "alarm", "limit": 10, "lower": null, "stale": true, "acknowledged": false}'),
                   { state: 'alarm', limit: 10, lower: null, stale: true, acknowledged: false });
  assert.deepEqual(alarmMessage('{"state": "panic", "limit": "Inf"}'),
                   { state: 'normal', limit: Infinity, lower: null, stale: false, acknowledged: false });
  assert.equal(alarmMessage('not json').state, 'normal');
  assert.deepEqual(['online', 'offline', 'Online', ''].map(statusMessage), ['online', 'offline', null, null]);
  assert.deepEqual(['NaN', 'Inf', '-Inf', 3, null, 'x', true].map(sentNumber), [NaN, Infinity, -Infinity, 3, null, null, null]);
});
