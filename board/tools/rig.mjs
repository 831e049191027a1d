// What the board's test, `make board` and the load benchmark start: a mosquitto of their own that
// serves the page over WebSockets, benches (probe-sim with probe-cli poll --mqtt), and headless
// Chromium. Everything listens on free loopback ports and dies with the process that started it.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The board's source folder; the npm registry's packages are installed in its node_modules by
// `make deps` (npm ci).
export const boardSource = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
export const requireFromBoard = createRequire(path.join(boardSource, 'package.json'));

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(what, condition, limitMs = 15000, stepMs = 50) {
  const end = Date.now() + limitMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(stepMs);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), name + '-'));
}

// A child that gets SIGKILL when this process dies, whatever the way (setpriv sets the parent
// death signal, then runs the program).
export function child(program, args, { dir, name, env = {} }) {
  const out = fs.openSync(path.join(dir, name + '.out'), 'a');
  const err = fs.openSync(path.join(dir, name + '.err'), 'a');
  const proc = spawn('setpriv', ['--pdeathsig', 'KILL', '--', program, ...args], {
    cwd: dir,
    env: { ...process.env, ...env },
    stdio: ['ignore', out, err],
  });
  fs.closeSync(out);
  fs.closeSync(err);
  proc.exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  proc.errText = () => fs.readFileSync(path.join(dir, name + '.err'), 'utf8');
  return proc;
}

export async function stopChild(proc, signal = 'SIGTERM', limitMs = 5000) {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  proc.kill(signal);
  const done = await Promise.race([proc.exited, sleep(limitMs).then(() => null)]);
  if (!done) {
    proc.kill('SIGKILL');
    await proc.exited;
  }
}

// mosquitto with two loopback listeners: plain MQTT for the benches (anonymous, read and write)
// and WebSockets serving the page from `pageDir`, read only, as docs/board.md advises: for
// anonymous browsers, or with `viewer` ({ user, password }) for that user alone, on the topics
// `topicRoot` (a filter, or a list of them).
export class Broker {
  constructor({ mosquitto, pageDir, dir, topicRoot = '#', viewer = null }) {
    this.mosquitto = mosquitto;
    this.dir = dir;
    this.pageDir = pageDir;
    this.topicRoot = topicRoot;
    this.viewer = viewer;
    this.proc = null;
  }

  // The viewer's password file, made by mosquitto_passwd with the password on its input (never on
  // a command line).
  writePasswordFile(file) {
    const { user, password } = this.viewer;
    const made = spawnSync(process.env.MOSQUITTO_PASSWD || 'mosquitto_passwd', ['-c', file, user], { input: `${password}\n${password}\n`, cwd: this.dir });
    if (made.status !== 0) throw new Error('mosquitto_passwd failed: ' + made.stderr);
  }

  async start() {
    if (!this.port) {
      this.port = await freePort();
      do this.wsPort = await freePort(); while (this.wsPort === this.port);
      const acl = path.join(this.dir, 'browsers.acl');
      const read = [this.topicRoot].flat().map((root) => `topic read ${root}\n`).join('');
      fs.writeFileSync(acl, this.viewer ? `user ${this.viewer.user}\n${read}` : read);
      const browsers = ['allow_anonymous true'];
      if (this.viewer) {
        const passwords = path.join(this.dir, 'browsers.passwd');
        this.writePasswordFile(passwords);
        browsers.splice(0, 1, 'allow_anonymous false', `password_file ${passwords}`);
      }
      const user = os.userInfo().username;
      fs.writeFileSync(path.join(this.dir, 'mosquitto.conf'), [
        'per_listener_settings true',
        'persistence false',
        'log_dest stderr',
        'log_type error',
        'log_type warning',
        // Started as root, mosquitto would change to its own user, who cannot read our folder.
        `user ${user}`,
        `listener ${this.port} 127.0.0.1`,
        'allow_anonymous true',
        `listener ${this.wsPort} 127.0.0.1`,
        'protocol websockets',
        `http_dir ${this.pageDir}`,
        ...browsers,
        `acl_file ${acl}`,
        '',
      ].join('\n'));
    }
    this.proc = child(this.mosquitto, ['-c', path.join(this.dir, 'mosquitto.conf')],
                      { dir: this.dir, name: 'mosquitto' });
    await waitFor('mosquitto to listen', async () => {
      if (this.proc.exitCode !== null) throw new Error('mosquitto ended: ' + this.proc.errText());
      return (await listening(this.port)) && (await listening(this.wsPort));
    }, 10000);
  }

  async stop(signal = 'SIGTERM') {
    await stopChild(this.proc, signal);
    this.proc = null;
  }

  get url() { return `mqtt://127.0.0.1:${this.port}`; }
  pageUrl(query = '') { return `http://127.0.0.1:${this.wsPort}/index.html${query}`; }
}

// One bench: probe-sim with `probes` (its --probe SETUPs) on a link in `dir`, polled by probe-cli
// publishing under `prefix`; probe-cli polls `addresses`, by default those of the probes.
export class Bench {
  constructor({ sim, cli, dir, name, prefix, probes = [], addresses = null, simOptions = [], interval = 500 }) {
    Object.assign(this, { simExe: sim, cliExe: cli, dir, name, prefix, probes, simOptions, interval });
    this.addresses = addresses || probes.map((p) => p.split(',')[0]);
    this.link = path.join(dir, name + '.bus');
  }

  async start(broker) {
    const probeArgs = this.probes.flatMap((p) => ['--probe', p]);
    this.sim = child(this.simExe, [...this.simOptions, ...probeArgs, '--link', this.link],
                     { dir: this.dir, name: this.name + '-sim' });
    await waitFor('probe-sim ' + this.name, () => {
      if (this.sim.exitCode !== null) throw new Error('probe-sim ended: ' + this.sim.errText());
      return fs.existsSync(this.link);
    }, 10000);
    this.cli = child(this.cliExe, ['COMM=1', 'poll', '--interval', String(this.interval), '--mqtt',
                                   broker.url, '--mqtt-topic', this.prefix, ...this.addresses],
                     { dir: this.dir, name: this.name + '-cli', env: { PROBE_CONSOLE_PORT1: this.link } });
  }

  async stop() {
    for (const proc of [this.cli, this.sim]) {
      if (proc && proc.signalCode === null && proc.exitCode === null) proc.kill('SIGCONT');
      await stopChild(proc);
    }
  }
}

// Debian's chromium, driven by puppeteer-core (no browser of its own is downloaded).
export async function launchChromium({ dir, width = 1280, height = 900, extraArgs = [] }) {
  const puppeteer = requireFromBoard('puppeteer-core');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    defaultViewport: { width, height },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${path.join(dir, 'chromium-profile')}`, ...extraArgs],
  });
}
