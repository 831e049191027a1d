// The board's worker: the MQTT connection, subscribed to the page's topic filter; it never
// publishes. What comes is batched (the newest message a topic) and handed to the page every
// BATCH_MS: at a lab's rate a message a task on the page's thread would leave it no time to draw.
// The page runs it from the MQTT client's script followed by this one (page.js, startWorker),
// which gives it `mqtt`.
/* global mqtt */

const BATCH_MS = 50;
const RECONNECT_MS = 2000;
const decoder = new TextDecoder();
let client = null;
let batch = new Map();
let received = 0;

// The page's { url, topics, credentials }: (re)connect with them.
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
  c.on('close', () => {
    if (c === client && !c.refused) self.postMessage({ state: 'down' });
  });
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
