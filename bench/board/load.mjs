// The lab board under a lab's load: a load generator publishes like BENCHES benches of PROBES
// probes polled at the line's limit (87.3 reads a second per bench), as the console publishes
// (the JSON, QoS 1, retained, an "online" status and an "offline" will), through one mosquitto of
// its own; headless Chromium shows the board from that broker. Every SAMPLE seconds: the page's
// frames a second (requestAnimationFrame callbacks), the messages it took, the JS heap of the page
// and its MQTT worker, and the messages the generator sent. Prints figures (and --json FILE);
// never fails on them.
//
//   node bench/board/load.mjs --build build [--seconds 300] [--benches 100] [--probes 42]
//        [--sample 10] [--qos 1] [--json FILE] [--query '?filter=...'] [--profile]
// The generator runs as a child process of its own (`--generate PORT`), so that the measuring
// process and the browser share no event loop with it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Broker, launchChromium, requireFromBoard, sleep, tempDir } from '../../board/tools/rig.mjs';

const POLLS_PER_SECOND = 87.3; // 11 bytes a poll at 9600 8N1

function option(name, fallback) {
  const i = process.argv.indexOf('--' + name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

const benches = Number(option('benches', 100));
const probes = Number(option('probes', 42));
const qos = Number(option('qos', 1));

// ---- The generator (a child process) ----

async function generate(port) {
  process.on('disconnect', () => process.exit(0)); // the measurement ended, or died
  const mqtt = requireFromBoard('mqtt');
  const clients = [];
  for (let b = 0; b < benches; b++) {
    const prefix = `probe-console/load-${String(b + 1).padStart(3, '0')}`;
    const client = mqtt.connect(`mqtt://127.0.0.1:${port}`, {
      clientId: 'load-' + b, keepalive: 15,
      will: { topic: prefix + '/status', payload: 'offline', qos: 1, retain: true },
    });
    await new Promise((resolve, reject) => { client.once('connect', resolve); client.once('error', reject); });
    client.publish(prefix + '/status', 'online', { qos: 1, retain: true });
    clients.push({ client, prefix, next: 0, sent: 0, phase: Math.random() * 100 });
  }
  const start = Date.now();
  let sent = 0;
  setInterval(() => process.send({ sent }), 1000);
  const tick = () => {
    const now = Date.now();
    const due = Math.floor(((now - start) / 1000) * POLLS_PER_SECOND);
    const time = new Date(now).toISOString();
    for (const bench of clients) {
      for (; bench.sent < due; bench.sent++, sent++) {
        const address = String(bench.next + 1).padStart(2, '0');
        bench.next = (bench.next + 1) % probes;
        const reading = Math.round((10 + 5 * Math.sin(now / 7000 + bench.phase + bench.next)) * 1e4) / 1e4;
        const message = { time, address, identity: 'FT71W ' + address + address, reading,
                          unit: 'V/m', status: 'good' };
        bench.client.publish(`${bench.prefix}/${address}`, JSON.stringify(message), { qos, retain: true });
      }
    }
  };
  setInterval(tick, 10);
}

// ---- The measurement ----

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
}

// --profile: ten seconds of the page's CPU profile under the load, the functions that took most
// of it by self time.
async function profile(cdp) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.start');
  await sleep(10000);
  const { profile: p } = await cdp.send('Profiler.stop');
  const self = new Map();
  const dt = new Map();
  for (let i = 0; i < p.samples.length; i++) dt.set(p.samples[i], (dt.get(p.samples[i]) || 0) + (p.timeDeltas[i] || 0));
  for (const node of p.nodes) {
    const f = node.callFrame;
    const key = `${f.functionName || '(anonymous)'} ${path.basename(f.url || '')}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) || 0) + (dt.get(node.id) || 0));
  }
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log('page CPU profile, 10 s, self time:');
  for (const [key, us] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25))
    console.log(`  ${(100 * us / total).toFixed(1).padStart(5)} %  ${key}`);
}

async function measure() {
  const build = path.resolve(option('build', 'build'));
  const seconds = Number(option('seconds', 300));
  const sample = Number(option('sample', 10));
  const dir = tempDir('board-load');
  const broker = new Broker({ mosquitto: process.env.MOSQUITTO || '/usr/sbin/mosquitto',
                              pageDir: path.join(build, 'board'), dir, topicRoot: 'probe-console/#' });
  let browser = null;
  let generator = null;
  try {
    await broker.start();
    browser = await launchChromium({ dir, width: 1920, height: 1080 });
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.rafCount = 0;
      const count = () => { window.rafCount++; requestAnimationFrame(count); };
      requestAnimationFrame(count);
    });
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.goto(broker.pageUrl(option('query', '')));
    // The JS heap in use of the page and of its MQTT worker, together.
    const sessions = () => [cdp, ...page.workers().map((w) => w.client)];
    const heapMb = async () => {
      let used = 0;
      for (const session of sessions()) used += (await session.send('Runtime.getHeapUsage')).usedSize;
      return used / 2 ** 20;
    };
    const gcHeapMb = async () => {
      for (const session of sessions()) await session.send('HeapProfiler.collectGarbage');
      return heapMb();
    };
    const pageFigures = () => page.evaluate(() => ({
      frames: window.rafCount, messages: window.board.counters.messages, ms: performance.now() }));

    // The page idle, for reference.
    let before = await pageFigures();
    await sleep(5000);
    let now = await pageFigures();
    const idleFps = (now.frames - before.frames) / ((now.ms - before.ms) / 1000);

    let generated = 0;
    generator = spawn(process.execPath, [fileURLToPath(import.meta.url), '--generate', String(broker.port),
                                         '--benches', String(benches), '--probes', String(probes),
                                         '--qos', String(qos)],
                      { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    generator.on('message', (m) => { generated = m.sent; });
    await sleep(10000); // every bench connected and every tile made
    const samples = [];
    const heapAfterWarmUp = await gcHeapMb();
    before = await pageFigures();
    let generatedBefore = generated;
    let generatedAt = Date.now();
    let t = 0;
    console.log(`board under load: ${benches} benches x ${probes} probes, QoS ${qos}, ${seconds} s, a sample every ${sample} s`);
    console.log(`machine: ${os.cpus().length} CPUs, load average ${os.loadavg()[0].toFixed(1)} at the start`);
    console.log('     t s   fps   page msg/s   sent msg/s   heap MB   load avg');
    while (t < seconds) {
      await sleep(sample * 1000);
      t += sample;
      now = await pageFigures();
      // Rates over the time that really passed (the page's clock; a busy machine wakes us late).
      const passed = (now.ms - before.ms) / 1000;
      const s = {
        t,
        fps: (now.frames - before.frames) / passed,
        pageRate: (now.messages - before.messages) / passed,
        sentRate: (generated - generatedBefore) / ((Date.now() - generatedAt) / 1000),
        heapMb: await heapMb(),
        load: os.loadavg()[0],
      };
      samples.push(s);
      console.log(`${String(s.t).padStart(8)} ${s.fps.toFixed(1).padStart(5)} ${s.pageRate.toFixed(0).padStart(12)} ` +
                  `${s.sentRate.toFixed(0).padStart(12)} ${s.heapMb.toFixed(1).padStart(9)} ${s.load.toFixed(1).padStart(10)}`);
      before = now;
      generatedBefore = generated;
      generatedAt = Date.now();
    }
    if (process.argv.includes('--profile')) await profile(cdp);
    const heapAtEnd = await gcHeapMb();
    const summary = {
      benches, probes, qos, seconds, idleFps,
      fpsMedian: median(samples.map((s) => s.fps)), fpsMin: Math.min(...samples.map((s) => s.fps)),
      pageRateMedian: median(samples.map((s) => s.pageRate)),
      sentRateMedian: median(samples.map((s) => s.sentRate)),
      heapAfterWarmUpMb: heapAfterWarmUp, heapAtEndMb: heapAtEnd,
      heapMaxMb: Math.max(...samples.map((s) => s.heapMb)),
      samples,
    };
    console.log(`idle page: ${idleFps.toFixed(1)} fps; under load: median ${summary.fpsMedian.toFixed(1)} fps ` +
                `(lowest sample ${summary.fpsMin.toFixed(1)}); page took ${summary.pageRateMedian.toFixed(0)} msg/s ` +
                `of ${summary.sentRateMedian.toFixed(0)} sent; heap after GC ${heapAfterWarmUp.toFixed(1)} MB ` +
                `after warm-up, ${heapAtEnd.toFixed(1)} MB at the end (highest sample ${summary.heapMaxMb.toFixed(1)} MB)`);
    const json = option('json', null);
    if (json) fs.writeFileSync(json, JSON.stringify(summary, null, 2));
  } finally {
    if (generator) generator.kill('SIGKILL');
    if (browser) await browser.close().catch(() => {});
    await broker.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv.includes('--generate')) await generate(Number(option('generate')));
else await measure();
