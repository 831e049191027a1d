// make board: a local mosquitto serving the lab board over WebSockets, three simulated benches
// publishing to it, and the page's address. On a desktop it runs until Ctrl-C; without a display
// it takes screenshots with headless Chromium to <build>/board.png and, in the wall mode,
// <build>/board-wall.png, and ends.
//   node board/tools/run-board.mjs BUILD      (BOARD_PORT=N: the page on that port, else a free one)
import path from 'node:path';
import fs from 'node:fs';

import { Bench, Broker, freePort, launchChromium, sleep, tempDir } from './rig.mjs';

const build = path.resolve(process.argv[2] || 'build');
const dir = tempDir('probe-board');
const broker = new Broker({ mosquitto: process.env.MOSQUITTO || '/usr/sbin/mosquitto',
                            pageDir: path.join(build, 'board'), dir, topicRoot: 'probe-console/#' });
if (process.env.BOARD_PORT) {
  broker.port = await freePort();
  broker.wsPort = Number(process.env.BOARD_PORT);
}
const exes = { sim: path.join(build, 'bin', 'probe-sim'), cli: path.join(build, 'bin', 'probe-cli') };
const benches = [
  // The demonstration bus: 02, 03 slowly changing, 05, 07 silent (switched off), 09.
  new Bench({ ...exes, dir, name: 'bench-1', prefix: 'probe-console/bench-1', simOptions: ['--demo', '--pace'],
              addresses: ['02', '03', '05', '07', '09'] }),
  new Bench({ ...exes, dir, name: 'bench-2', prefix: 'probe-console/bench-2', simOptions: ['--pace'],
              probes: ['01,value=sine:amp=4,period=30s,offset=20', '02,value=ramp:from=0,to=50,period=60s',
                       '03,value=sine:amp=1,period=7s,offset=-2', '04,value=0.125'] }),
  new Bench({ ...exes, dir, name: 'bench-3', prefix: 'probe-console/bench-3', simOptions: ['--pace'],
              probes: ['10,ident=FT71W 1010,value=sine:amp=10,period=45s', '11,value=3.3,fault=late',
                       '12,value=sine:amp=0.5,period=12s,offset=1'], interval: 1000 }),
];
let browser = null;
async function stopAll() {
  if (browser) await browser.close().catch(() => {});
  for (const b of benches) await b.stop();
  await broker.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}

try {
  await broker.start();
  for (const b of benches) await b.start(broker);
  const address = broker.pageUrl();
  console.log(`The lab board: ${address}`);
  console.log(`  (mosquitto serves ${path.join(build, 'board')} and MQTT over WebSockets on that port;`);
  console.log(`   the benches publish on mqtt://127.0.0.1:${broker.port} under probe-console/bench-1 to -3)`);
  if (process.env.DISPLAY) {
    console.log('Open the address in a browser; Ctrl-C ends the board.');
    await new Promise((resolve) => {
      process.once('SIGINT', resolve);
      process.once('SIGTERM', resolve);
    });
  } else {
    console.log('No display: screenshots with headless Chromium after some polling rounds...');
    browser = await launchChromium({ dir, width: 1600, height: 900 });
    const page = await browser.newPage();
    await page.goto(address);
    await sleep(15000);
    const shot = path.join(build, 'board.png');
    await page.screenshot({ path: shot });
    await page.keyboard.press('w');
    await sleep(500);
    const wallShot = path.join(build, 'board-wall.png');
    await page.screenshot({ path: wallShot });
    console.log(`Screenshots of the board: ${shot}, and in the wall mode ${wallShot}`);
  }
} finally {
  await stopAll();
}
