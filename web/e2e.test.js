// The playable in headless Chromium at phone size: the page loads from a local server (its
// transferred bytes counted), a drag makes a slash, drags aimed at the targets clear levels, and
// once a level starts after the first minute a release makes the store call. Writes a screenshot
// and the measured size and frame rate to PLAYABLE_OUT.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const SITE = process.env.PLAYABLE_SITE || path.join(__dirname, '..', 'build', 'release', 'wasm', 'site');
const OUT = process.env.PLAYABLE_OUT || path.join(SITE, '..', 'e2e');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PHONE = { width: 390, height: 844 };
const MAX_TRANSFER = 5 * 1024 * 1024;
const MIDDLE = [PHONE.width / 2, PHONE.height * 0.15, PHONE.width / 2, PHONE.height * 0.96];
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// Serves the site on a loopback port, gzip-compressed as an ad network's CDN would, and counts
// the bytes that go over the wire.
function serve() {
  const stats = { transferred: 0, raw: 0, files: {} };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(SITE, path.normalize(name));
    if (!file.startsWith(SITE) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const sent = gzip ? zlib.gzipSync(body, { level: 9 }) : body;
    stats.transferred += sent.length;
    stats.raw += body.length;
    stats.files[name] = { raw: body.length, sent: sent.length };
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': sent.length,
      ...(gzip ? { 'Content-Encoding': 'gzip' } : {}),
      'Cache-Control': 'no-store',
    });
    res.end(sent);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, stats })));
}

const status = (page) => page.evaluate(() => window.playableHost.status());

async function waitFrames(page, count) {
  const start = (await status(page)).frames;
  const deadline = Date.now() + 10000;
  while ((await status(page)).frames < start + count) {
    if (Date.now() > deadline) throw new Error('the game stopped stepping');
    await page.waitForTimeout(5);
  }
}

// A press, a drag along the line [x0, y0, x1, y1] and a release, each step in a frame of its own
// as a finger would move.
async function drag(page, line) {
  const [x0, y0, x1, y1] = line;
  const along = (t) => ({ x: x0 + (x1 - x0) * t, y: y0 + (y1 - y0) * t });
  await page.mouse.move(along(0).x, along(0).y);
  await page.mouse.down();
  await waitFrames(page, 2);
  for (let i = 1; i <= 12; ++i) {
    const p = along(i / 12);
    await page.mouse.move(p.x, p.y);
    await waitFrames(page, 1);
  }
  await page.mouse.up();
  await waitFrames(page, 2);
}

test('the playable in the browser slashes, clears levels and calls the store after a minute', { timeout: 600000 }, async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'index.html')), `no site at ${SITE}: run scripts/wasm-build.sh`);
  fs.mkdirSync(OUT, { recursive: true });
  const { server, stats } = await serve();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  try {
    const page = await browser.newPage({ viewport: PHONE, deviceScaleFactor: 1 });
    const logs = [];
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => logs.push('page error: ' + e.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.playableHost && window.playableHost.isReady, null, { timeout: 120000 })
      .catch((e) => { throw new Error(e.message + '\n' + logs.join('\n')); });

    // Frame rate while idle and the page's first look.
    await page.waitForTimeout(2000);
    const before = await status(page);
    await page.waitForTimeout(5000);
    const after = await status(page);
    const fps = (after.frames - before.frames) / 5;
    await page.screenshot({ path: path.join(OUT, 'playable-start.png') });

    // A straight drag down the middle of the screen is a slash.
    await drag(page, MIDDLE);
    await page.waitForTimeout(200);
    const slashed = await status(page);
    assert.ok(slashed.slashes >= 1, 'the drag made no slash: ' + JSON.stringify(slashed));
    await page.screenshot({ path: path.join(OUT, 'playable-slash.png') });

    // Drags at the targets in turn until a level made after the first minute runs.
    let turn = 1;
    let now = slashed;
    const deadline = Date.now() + 240000;
    // A finished level is left alone until the next one loads, so that no drag spans the change; a
    // level still standing after a dozen drags, or once the minute is over (when only the level
    // change matters), is skipped as the debug menu would, so that a target stuck at the screen's
    // edge cannot hold the test.
    let skipped = 0;
    let level = now.levelIndex;
    let dragsInLevel = 0;
    while (!now.showCTA) {
      assert.ok(Date.now() < deadline, 'no level started after the first minute: ' + JSON.stringify(now));
      assert.strictEqual(now.storeCalls, 0, 'the store was called before the first minute was over');
      if (now.finished) {
        await page.waitForTimeout(200);
      } else if (now.seconds > 62 || dragsInLevel >= 12) {
        skipped += await page.evaluate(() => Module._playable_complete_level());
        await page.waitForTimeout(200);
      } else {
        // Every third drag goes down the middle, where a level's bombs and big pieces stand.
        const aims = now.aims.length ? now.aims.concat([MIDDLE]) : [MIDDLE];
        await drag(page, aims[turn++ % aims.length]);
        ++dragsInLevel;
        await page.waitForTimeout(600);
      }
      now = await status(page);
      if (now.levelIndex !== level) {
        level = now.levelIndex;
        dragsInLevel = 0;
      }
    }
    assert.ok(now.levelIndex >= 2, 'both levels should have been played: ' + JSON.stringify(now));
    const slashesBefore = now.slashes;
    await drag(page, MIDDLE);
    await page.waitForTimeout(300);
    const ended = await status(page);
    const calls = await page.evaluate(() => window.playableHost.storeCalls);
    assert.strictEqual(ended.storeCalls, 1, JSON.stringify(ended));
    assert.strictEqual(calls.length, 1);
    assert.ok(ended.gameEnded);
    assert.strictEqual(ended.slashes, slashesBefore, 'the release slashed instead of calling the store');
    await page.screenshot({ path: path.join(OUT, 'playable-store.png') });

    const report = { transferredBytes: stats.transferred, rawBytes: stats.raw, files: stats.files, idleFps: fps,
                     reportedFps: after.fps, canvas: [after.width, after.height], levelsPlayed: ended.levelIndex, levelsSkipped: skipped,
                     secondsPlayed: ended.seconds, slashes: ended.slashes };
    fs.writeFileSync(path.join(OUT, 'report.json'), JSON.stringify(report, null, 2) + '\n');
    console.log(`playable: ${(stats.transferred / 1048576).toFixed(2)} MB transferred ` +
                `(${(stats.raw / 1048576).toFixed(2)} MB uncompressed), ${fps.toFixed(1)} fps at ` +
                `${PHONE.width}x${PHONE.height}, ${ended.slashes} slashes, ${ended.levelIndex} levels in ${ended.seconds.toFixed(0)} s`);
    assert.ok(stats.transferred < MAX_TRANSFER, `transferred ${stats.transferred} bytes`);
  } finally {
    await browser.close();
    server.close();
  }
});
