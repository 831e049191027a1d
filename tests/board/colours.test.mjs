// The alarms' colours are the console's on the board (board/board.css against
// console/AlarmColours.h), and the lab view's face is the board's (console/LabView.h): a state
// looks alike on the bench's screen and on the wall.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const root = new URL('../../', import.meta.url);
const css = readFileSync(new URL('board/board.css', root), 'utf8');
const colours = readFileSync(new URL('console/AlarmColours.h', root), 'utf8');
const labView = readFileSync(new URL('console/LabView.h', root), 'utf8');

const cssColour = (name) => {
  const found = css.match(new RegExp(`--${name}:\\s*(#[0-9a-f]{6})`, 'i'));
  assert.ok(found, `--${name} in board.css`);
  return found[1].toLowerCase();
};
const hex = (r, g, b) => '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('');

// 0xBBGGRR as the console writes it.
const consoleColour = (name) => {
  const found = colours.match(new RegExp(`k${name}Colour\\s*=\\s*0x([0-9A-Fa-f]{6})`));
  assert.ok(found, `k${name}Colour in AlarmColours.h`);
  const bgr = parseInt(found[1], 16);
  return [bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff];
};
// Halfway to white, as Paler() makes a stale state.
const paler = (rgb) => rgb.map((c) => c + Math.floor((0xff - c) / 2));

test('the alarm states in the console\'s colours, fresh and stale', () => {
  for (const [state, name] of [['warning', 'Warning'], ['alarm', 'Alarm'], ['low', 'Low']]) {
    assert.equal(cssColour(state), hex(...consoleColour(name)), state);
    assert.equal(cssColour(`${state}-stale`), hex(...paler(consoleColour(name))), `${state} stale`);
  }
});

test('the lab view\'s face in the board\'s colours', () => {
  for (const [name, key] of [['bg', 'Background'], ['card', 'Card'], ['tile', 'Tile'], ['text', 'Text'],
                             ['muted', 'Muted'], ['failed', 'Failed'], ['off', 'Off'], ['on-state', 'OnState']]) {
    const found = labView.match(new RegExp(`k${key}\\{0x([0-9a-f]{2}), 0x([0-9a-f]{2}), 0x([0-9a-f]{2})\\}`, 'i'));
    assert.ok(found, `lab::k${key} in LabView.h`);
    assert.equal(cssColour(name), hex(...found.slice(1).map((c) => parseInt(c, 16))), name);
  }
});
