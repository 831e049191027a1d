// The lab board: every bench and every probe that publish under the topic filter, live.
//
// Messages (as the console and probe-cli publish them, retained):
//   <prefix>/status     "online", or "offline" (also the bench's last will)
//   <prefix>/<NN>       {"time", "address", "identity", "reading", "unit", "status"}
//   <prefix>/<NN>/alarm {"state": "normal" | "warning" | "alarm" | "low", ...}
// A message only changes the model and marks its tile; the page is drawn at most once per
// animation frame, and only what changed is touched. The page subscribes and never publishes.
'use strict';

if (typeof document === 'undefined') brokerSide(); // loaded as the page's worker
else pageSide();

// The worker: the MQTT connection, subscribed to the page's topic filter; it never publishes.
// What comes is batched (the newest message a topic) and handed to the page every BATCH_MS. Its
// script is the MQTT client followed by this file (see startWorker: a broker's http_dir serves
// files without a type, and a worker may import none without one).
function brokerSide() {
  const BATCH_MS = 50;
  const RECONNECT_MS = 2000;
  const decoder = new TextDecoder();
  let client = null;
  let batch = new Map();
  let received = 0;

  self.onmessage = (event) => {
    const { url, topics, credentials } = event.data;
    if (client) client.end(true);
    const options = {
      clean: true,
      clientId: 'board-' + Math.random().toString(16).slice(2, 14),
      reconnectPeriod: RECONNECT_MS,
      connectTimeout: 10000,
      keepalive: 30,
      resubscribe: true,
    };
    if (credentials) {
      options.username = credentials.username;
      options.password = credentials.password;
    }
    const c = mqtt.connect(url, options);
    client = c;
    c.on('connect', () => {
      self.postMessage({ state: 'up' });
      c.subscribe(topics, { qos: 0 }, (error, granted) => {
        if (error || !granted || granted.some((g) => g.qos === 128))
          self.postMessage({ state: 'refused-subscription' });
      });
    });
    c.on('message', (topic, payload, packet) => {
      received++;
      batch.set(topic, [topic, decoder.decode(payload), packet.retain, Date.now()]);
    });
    c.on('close', () => { if (c === client && !c.refused) self.postMessage({ state: 'down' }); });
    c.on('error', (error) => {
      // Refused for want of (valid) credentials: 4 and 5 in MQTT 3.1.1.
      if (error && (error.code === 4 || error.code === 5)) {
        c.refused = true;
        c.end(true);
        self.postMessage({ state: 'credentials' });
      }
    });
  };

  setInterval(() => {
    if (batch.size === 0) return;
    self.postMessage({ batch: [...batch.values()], received });
    batch = new Map();
  }, BATCH_MS);
}

// The page: the model, the drawing, the filter and the login.
function pageSide() {
  const TREND_POINTS = 180; // one point a second at most: three minutes of trend per probe
  const TREND_STEP_MS = 1000;
  const TREND_WIDTH = 160; // the trend's drawing, stretched to the tile (board.css)
  const TREND_HEIGHT = 32;
  const STALE_ROUNDS = 3; // a reading older than this many poll rounds is stale...
  const STALE_FLOOR_MS = 5000; // ...and never before this
  const AGE_TICK_MS = 1000;
  const TREND_BUDGET_MS = 4; // trend drawing a frame may take; the rest waits for the next frame
  const READING_STATUSES = new Set(['good', 'failed', 'off']);
  const ALARM_STATES = new Set(['normal', 'warning', 'alarm', 'low']);

  const params = new URLSearchParams(location.search);
  const topicFilter = params.get('topics') || 'probe-console/#';

  const el = {
    connection: document.getElementById('connection'),
    topics: document.getElementById('topics'),
    filter: document.getElementById('filter'),
    benches: document.getElementById('benches'),
    empty: document.getElementById('empty'),
    login: document.getElementById('login'),
    loginUser: document.getElementById('login-user'),
    loginPassword: document.getElementById('login-password'),
    loginError: document.getElementById('login-error'),
    benchTemplate: document.getElementById('bench-template'),
    tileTemplate: document.getElementById('tile-template'),
  };

  const benches = new Map(); // prefix -> bench
  const dirtyTiles = new Set(); // probes whose tile text or classes need drawing
  const dirtyBenches = new Set();
  const trendQueue = new Set(); // probes whose trend needs drawing (visible benches only)
  let frameRequested = false;
  let filterWords = [];
  const counters = { messages: 0 }; // messages the worker took: read by the load benchmark

  // ---- Topics and payloads ----

  // { bench, kind: 'status' | 'reading' | 'alarm', address } or null for a topic we do not show.
  function parseTopic(topic) {
    const parts = topic.split('/');
    const last = parts[parts.length - 1];
    if (parts.length >= 2 && last === 'status')
      return { bench: parts.slice(0, -1).join('/'), kind: 'status' };
    if (parts.length >= 2 && /^\d\d$/.test(last))
      return { bench: parts.slice(0, -1).join('/'), kind: 'reading', address: last };
    if (parts.length >= 3 && last === 'alarm' && /^\d\d$/.test(parts[parts.length - 2]))
      return { bench: parts.slice(0, -2).join('/'), kind: 'alarm', address: parts[parts.length - 2] };
    return null;
  }

  function parseJson(text) {
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' ? value : null;
    } catch (e) {
      return null;
    }
  }

  // The reading as sent: a number, "NaN", "Inf", "-Inf", or null for none.
  function readingValue(reading) {
    if (typeof reading === 'number') return reading;
    if (reading === 'NaN') return NaN;
    if (reading === 'Inf') return Infinity;
    if (reading === '-Inf') return -Infinity;
    return null;
  }

  function readingText(reading) {
    if (typeof reading === 'number') return String(reading);
    if (reading === 'NaN' || reading === 'Inf' || reading === '-Inf') return reading;
    return '—';
  }

  // ---- The model ----

  function benchFor(name) {
    let bench = benches.get(name);
    if (!bench) {
      bench = {
        name,
        status: null, // 'online' | 'offline' | null (not heard)
        since: null, // when the page saw the status change; null when it came retained
        skew: null, // the smallest (arrival - time) of live readings: the publisher's clock offset
        probes: new Map(),
        visible: true,
        shown: true,
        node: null,
      };
      benches.set(name, bench);
      makeBenchNode(bench);
    }
    return bench;
  }

  function probeFor(bench, address) {
    let probe = bench.probes.get(address);
    if (!probe) {
      probe = {
        bench,
        address,
        identity: '',
        reading: null,
        unit: '',
        status: '',
        time: NaN, // the read's time as the publisher stamped it (ms since the epoch)
        round: NaN, // the time from one read of this probe to the next, smoothed
        alarm: 'normal',
        trendTimes: new Float64Array(TREND_POINTS),
        trendValues: new Float32Array(TREND_POINTS),
        trendCount: 0,
        trendHead: 0, // index of the newest point
        shown: true,
        fresh: true, // not yet placed by the filter
        ageText: '',
        stale: false,
        node: null,
      };
      bench.probes.set(address, probe);
      makeTileNode(probe);
    }
    return probe;
  }

  function addTrendPoint(probe, time, value) {
    if (!Number.isFinite(time)) return;
    const v = value === null || !Number.isFinite(value) ? NaN : value;
    const newest = probe.trendTimes[probe.trendHead];
    if (probe.trendCount > 0 && time - newest < TREND_STEP_MS && time >= newest) {
      probe.trendValues[probe.trendHead] = v; // within the step: the newest read stands for it
      return;
    }
    probe.trendHead = (probe.trendHead + 1) % TREND_POINTS;
    probe.trendTimes[probe.trendHead] = time;
    probe.trendValues[probe.trendHead] = v;
    probe.trendCount = Math.min(probe.trendCount + 1, TREND_POINTS);
  }

  function onReading(bench, address, text, retained, arrival) {
    if (text === '') { // a retained reading cleared: the probe is gone from the bench
      removeProbe(bench, address);
      return;
    }
    const message = parseJson(text);
    if (!message) return;
    const probe = probeFor(bench, address);
    const time = Date.parse(message.time);
    if (Number.isFinite(time) && Number.isFinite(probe.time) && time > probe.time) {
      const step = time - probe.time;
      probe.round = Number.isFinite(probe.round) ? probe.round * 0.8 + step * 0.2 : step;
    }
    if (!retained && Number.isFinite(time)) {
      const offset = arrival - time;
      bench.skew = bench.skew === null ? offset : Math.min(bench.skew, offset);
    }
    probe.time = time;
    const identity = typeof message.identity === 'string' ? message.identity : '';
    if (identity !== probe.identity || probe.fresh) {
      probe.identity = identity;
      probe.fresh = false;
      refilter(probe);
    }
    probe.reading = message.reading === undefined ? null : message.reading;
    probe.unit = typeof message.unit === 'string' ? message.unit : '';
    probe.status = READING_STATUSES.has(message.status) ? message.status : '';
    addTrendPoint(probe, time, readingValue(probe.reading));
    markTile(probe, true);
  }

  function onAlarm(bench, address, text) {
    const probe = probeFor(bench, address);
    const message = parseJson(text);
    probe.alarm = message && ALARM_STATES.has(message.state) ? message.state : 'normal';
    markTile(probe, false);
  }

  function onStatus(bench, text, retained, arrival) {
    const status = text === 'online' || text === 'offline' ? text : null;
    if (status !== bench.status) bench.since = retained ? null : arrival;
    bench.status = status;
    dirtyBenches.add(bench);
    requestFrame();
  }

  function onMessage(topic, text, retained, arrival) {
    const where = parseTopic(topic);
    if (!where) return;
    const bench = benchFor(where.bench);
    if (where.kind === 'status') onStatus(bench, text, retained, arrival);
    else if (where.kind === 'reading') onReading(bench, where.address, text, retained, arrival);
    else onAlarm(bench, where.address, text);
  }

  // ---- Ages and staleness ----

  // The read's time on this page's clock: the publisher's time less its clock offset, as far as
  // live messages have shown it (network delay included, so never in the future).
  function localTime(probe) {
    return probe.time + (probe.bench.skew === null ? 0 : probe.bench.skew);
  }

  function ageText(ms) {
    if (!Number.isFinite(ms)) return '';
    const s = Math.max(0, Math.floor(ms / 1000));
    if (s < 60) return s + ' s';
    if (s < 3600) return Math.floor(s / 60) + ' min ' + (s % 60) + ' s';
    if (s < 86400) return Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min';
    return Math.floor(s / 86400) + ' d';
  }

  function isStale(probe, age) {
    if (probe.status === 'off' || !Number.isFinite(age)) return false;
    const round = Number.isFinite(probe.round) ? probe.round : 0;
    return age > Math.max(STALE_ROUNDS * round, STALE_FLOOR_MS);
  }

  // Once a second: every tile's age; only the texts that change are written.
  function tickAges() {
    const now = Date.now();
    for (const bench of benches.values()) {
      if (!bench.visible || !bench.shown) continue;
      for (const probe of bench.probes.values()) {
        if (probe.shown) drawAge(probe, now);
      }
      drawBenchStatus(bench, now);
    }
  }

  // ---- Drawing ----

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(drawFrame);
  }

  function markTile(probe, trendChanged) {
    probe.dirty = true;
    if (trendChanged) probe.trendDirty = true;
    if (probe.bench.visible) {
      dirtyTiles.add(probe);
      if (trendChanged) trendQueue.add(probe);
      requestFrame();
    }
  }

  function drawFrame() {
    frameRequested = false;
    const now = Date.now();
    for (const bench of dirtyBenches) drawBench(bench, now);
    dirtyBenches.clear();
    for (const probe of dirtyTiles) drawTile(probe, now);
    dirtyTiles.clear();
    const end = performance.now() + TREND_BUDGET_MS;
    for (const probe of trendQueue) {
      trendQueue.delete(probe);
      drawTrend(probe);
      if (performance.now() > end) break;
    }
    if (trendQueue.size > 0) requestFrame();
  }

  function makeBenchNode(bench) {
    const node = el.benchTemplate.content.firstElementChild.cloneNode(true);
    node.dataset.bench = bench.name;
    bench.node = node;
    bench.nameNode = node.querySelector('.bench-name');
    bench.statusNode = node.querySelector('.bench-status');
    bench.tilesNode = node.querySelector('.tiles');
    bench.nameNode.textContent = bench.name;
    // Benches are kept in name order.
    const next = [...benches.keys()].sort().find((name) => name > bench.name);
    el.benches.insertBefore(node, next ? benches.get(next).node : null);
    bench.shown = matchesBench(bench);
    node.hidden = !bench.shown;
    visibility.observe(node);
    el.empty.hidden = true;
    dirtyBenches.add(bench);
    requestFrame();
  }

  function makeTileNode(probe) {
    const node = el.tileTemplate.content.firstElementChild.cloneNode(true);
    node.dataset.address = probe.address;
    probe.node = node;
    probe.addressNode = node.querySelector('.address');
    probe.statusNode = node.querySelector('.status');
    probe.identityNode = node.querySelector('.identity');
    probe.readingNode = node.querySelector('.reading');
    probe.unitNode = node.querySelector('.unit');
    probe.ageNode = node.querySelector('.age');
    probe.trendPath = node.querySelector('.trend path');
    probe.addressNode.textContent = '#' + probe.address;
    const tiles = probe.bench.tilesNode;
    const next = [...tiles.children].find((t) => t.dataset.address > probe.address);
    tiles.insertBefore(node, next || null);
  }

  function removeProbe(bench, address) {
    const probe = bench.probes.get(address);
    if (!probe) return;
    bench.probes.delete(address);
    dirtyTiles.delete(probe);
    trendQueue.delete(probe);
    probe.node.remove();
  }

  function clock(ms) {
    return new Date(ms).toLocaleTimeString([], { hour12: false });
  }

  function drawBench(bench, now) {
    const node = bench.node;
    node.classList.toggle('offline', bench.status === 'offline');
    node.classList.toggle('online', bench.status === 'online');
    drawBenchStatus(bench, now);
  }

  function drawBenchStatus(bench, now) {
    let text;
    if (bench.status === 'online') {
      text = 'online';
    } else if (bench.status === 'offline') {
      if (bench.since !== null) {
        text = 'offline since ' + clock(bench.since) + ' (' + ageText(now - bench.since) + ')';
      } else {
        // Came retained: the broker does not say when; the newest reading is the last sign of life.
        let newest = NaN;
        for (const probe of bench.probes.values())
          if (!(localTime(probe) <= newest)) newest = localTime(probe);
        text = Number.isFinite(newest) ? 'offline, last reading at ' + clock(newest) : 'offline';
      }
    } else {
      text = 'no status';
    }
    if (bench.statusNode.textContent !== text) bench.statusNode.textContent = text;
  }

  // Writes a text only when it changed: each write costs the browser a layout of the tile.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function drawTile(probe, now) {
    probe.dirty = false;
    const node = probe.node;
    const classes = 'tile ' + (probe.status || 'unknown') + ' alarm-' + probe.alarm + (probe.stale ? ' stale' : '');
    if (node.className !== classes) {
      node.className = classes;
      node.title = probe.bench.name + '/' + probe.address + (probe.alarm !== 'normal' ? ' — alarm: ' + probe.alarm : '');
    }
    setText(probe.statusNode, probe.status || '?');
    setText(probe.identityNode, probe.identity);
    setText(probe.readingNode, readingText(probe.reading));
    setText(probe.unitNode, probe.unit);
    drawAge(probe, now);
  }

  function drawAge(probe, now) {
    const age = now - localTime(probe);
    const stale = isStale(probe, age);
    const text = (stale ? 'stale, ' : '') + ageText(age) + (Number.isFinite(age) ? ' ago' : '');
    if (text !== probe.ageText) {
      probe.ageText = text;
      probe.ageNode.textContent = text;
    }
    if (stale !== probe.stale) {
      probe.stale = stale;
      probe.node.classList.toggle('stale', stale);
    }
  }

  // The trend over the points kept: a line through the readings, gaps where there was none. An SVG
  // path, not a canvas: thousands of canvases would each be a layer for the compositor.
  function drawTrend(probe) {
    probe.trendDirty = false;
    const n = probe.trendCount;
    const oldest = (probe.trendHead - n + 1 + TREND_POINTS) % TREND_POINTS;
    let lo = Infinity;
    let hi = -Infinity;
    for (let k = 0; k < n; k++) {
      const v = probe.trendValues[(oldest + k) % TREND_POINTS];
      if (Number.isFinite(v)) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    let d = '';
    if (n >= 2 && lo !== Infinity) {
      if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
      const t0 = probe.trendTimes[oldest];
      const span = Math.max(probe.trendTimes[probe.trendHead] - t0, 1);
      let pen = false;
      for (let k = 0; k < n; k++) {
        const i = (oldest + k) % TREND_POINTS;
        const v = probe.trendValues[i];
        if (!Number.isFinite(v)) { pen = false; continue; }
        const x = ((probe.trendTimes[i] - t0) / span) * (TREND_WIDTH - 2) + 1;
        const y = TREND_HEIGHT - 2 - ((v - lo) / (hi - lo)) * (TREND_HEIGHT - 4);
        d += (pen ? 'L' : 'M') + x.toFixed(1) + ' ' + y.toFixed(1);
        pen = true;
      }
    }
    probe.trendPath.setAttribute('d', d);
  }

  // Benches out of sight are not drawn; coming into sight, what changed meanwhile is.
  const visibility = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const bench = benches.get(entry.target.dataset.bench);
      if (!bench) continue;
      bench.visible = entry.isIntersecting;
      if (!bench.visible) continue;
      for (const probe of bench.probes.values()) {
        if (probe.dirty) dirtyTiles.add(probe);
        if (probe.trendDirty) trendQueue.add(probe);
      }
      dirtyBenches.add(bench);
      requestFrame();
    }
  }, { rootMargin: '200px' });

  // ---- The filter ----

  function matches(text) {
    const lower = text.toLowerCase();
    return filterWords.every((word) => lower.includes(word));
  }

  function matchesBench(bench) {
    if (filterWords.length === 0 || matches(bench.name)) return true;
    for (const probe of bench.probes.values()) if (matchesProbe(probe)) return true;
    return false;
  }

  function matchesProbe(probe) {
    return filterWords.length === 0 ||
           matches(probe.bench.name + ' ' + probe.identity + ' #' + probe.address);
  }

  // A probe's identity came or changed: its tile and its bench may now match or not.
  function refilter(probe) {
    probe.shown = matchesProbe(probe);
    probe.node.hidden = !probe.shown;
    const bench = probe.bench;
    bench.shown = matchesBench(bench);
    bench.node.hidden = !bench.shown;
  }

  // A bench whose name matches shows every probe; otherwise only the probes that match.
  function applyFilter() {
    filterWords = el.filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    for (const bench of benches.values()) {
      bench.shown = matchesBench(bench);
      bench.node.hidden = !bench.shown;
      for (const probe of bench.probes.values()) {
        probe.shown = matchesProbe(probe);
        probe.node.hidden = !probe.shown;
      }
    }
  }

  // ---- The connection ----
  // The MQTT client runs in a worker (this same script, below): at a lab's rate a message a task on
  // this thread would leave no time to draw. The worker hands over what came every 50 ms.

  let worker = null;
  let credentials = null; // { username, password }: in this page's memory (and the worker's) only
  let downSince = null;

  function showConnection(state, text) {
    el.connection.className = 'connection ' + state;
    el.connection.textContent = text;
  }

  function brokerUrl() {
    const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
    return scheme + '://' + location.host + '/';
  }

  function onWorkerMessage(event) {
    const m = event.data;
    if (m.batch) {
      counters.messages = m.received;
      for (const [topic, text, retained, arrival] of m.batch) onMessage(topic, text, retained, arrival);
    } else if (m.state === 'up') {
      downSince = null;
      showConnection('up', 'connected to ' + location.host);
    } else if (m.state === 'down') {
      if (downSince === null) downSince = Date.now();
      showConnection('down', 'connection lost at ' + clock(downSince) + '; reconnecting');
    } else if (m.state === 'refused-subscription') {
      showConnection('down', 'the broker refused the subscription to ' + topicFilter);
    } else if (m.state === 'credentials') {
      askCredentials(credentials ? 'The broker refused that user name or password.' : '');
    }
  }

  // The worker's script: the MQTT client and this file, fetched from where the page came from
  // and joined in a blob.
  async function startWorker() {
    const texts = await Promise.all(['mqtt.min.js', 'board.js'].map(async (file) => {
      const response = await fetch(file);
      if (!response.ok) throw new Error(file + ': ' + response.status);
      return response.text();
    }));
    const script = new Blob([texts[0], ';\n', texts[1]], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(script));
    worker.onmessage = onWorkerMessage;
  }

  async function connect() {
    if (!location.host) {
      showConnection('down', 'open this page from the broker that serves it');
      return;
    }
    showConnection('connecting', 'connecting to ' + location.host);
    try {
      if (!worker) await startWorker();
    } catch (error) {
      showConnection('down', 'the page could not load its MQTT client (' + error.message + ')');
      return;
    }
    worker.postMessage({ url: brokerUrl(), topics: topicFilter, credentials });
  }

  function askCredentials(why) {
    showConnection('down', 'the broker asks for a user name and password');
    el.loginError.textContent = why;
    el.login.hidden = false;
    (credentials ? el.loginPassword : el.loginUser).focus();
  }

  el.login.addEventListener('submit', (event) => {
    event.preventDefault();
    credentials = { username: el.loginUser.value, password: el.loginPassword.value };
    el.loginPassword.value = '';
    el.login.hidden = true;
    connect();
  });

  el.filter.value = params.get('filter') || '';
  el.filter.addEventListener('input', applyFilter);
  el.topics.textContent = topicFilter;
  applyFilter();
  setInterval(tickAges, AGE_TICK_MS);
  window.board = { counters }; // read-only figures for the load benchmark
  connect();
}
