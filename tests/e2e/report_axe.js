// The HTML report in headless Chromium, driven over the DevTools protocol on a pipe (no port,
// no network): axe-core runs in the page at 1200 px and every serious or critical violation
// fails; then at 480 px, as a phone lays it out (the viewport declaration decides), the page
// itself must not scroll sideways, what is wider scrolling in its own box, and axe runs again.
// Usage: node report_axe.js BROWSER AXE_JS REPORT_HTML PROFILE_DIR [MIN_SCROLLING_BOXES]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

const [browser, axePath, report, profile, minBoxesText = '0'] = process.argv.slice(2);
if (!profile) {
    console.error('usage: node report_axe.js BROWSER AXE_JS REPORT_HTML PROFILE_DIR [MIN_BOXES]');
    process.exit(2);
}
const minBoxes = Number(minBoxesText);
const name = path.basename(report);
if (!fs.statSync(report, { throwIfNoEntry: false })?.isFile()) {
    console.error(`FAIL: ${report} is no file`);
    process.exit(1);
}

let chrome = null;
let finished = false;
function fail(message) {
    console.error(`FAIL: ${name}: ${message}`);
    if (chrome) {
        chrome.kill('SIGKILL'); // not left behind by the exit
    }
    process.exit(1);
}

// Chromium reads commands from descriptor 3 and writes replies and events to 4, each message
// ended by a NUL.
chrome = spawn(
    browser,
    ['--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars', '--no-first-run',
     '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let log = '';
chrome.stderr.on('data', (chunk) => { log = (log + chunk).slice(-2000); });
chrome.on('exit', (code, signal) => {
    chrome = null;
    if (!finished) {
        fail(`the browser ended (${signal || code}) before the checks did: ${log.trim()}`);
    }
});
const deadline = setTimeout(() => fail('no answer from the browser within 90 s'), 90000);

const toBrowser = chrome.stdio[3];
const fromBrowser = chrome.stdio[4];
let nextId = 1;
const waiting = new Map();
const listeners = [];
let pending = '';
fromBrowser.setEncoding('utf8');
fromBrowser.on('data', (chunk) => {
    pending += chunk;
    for (let end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        if (message.id && waiting.has(message.id)) {
            const { resolve, reject, method } = waiting.get(message.id);
            waiting.delete(message.id);
            if (message.error) {
                reject(new Error(`${method}: ${message.error.message}`));
            } else {
                resolve(message.result);
            }
        } else if (message.method) {
            for (const listener of listeners.splice(0)) {
                if (!listener(message)) {
                    listeners.push(listener);
                }
            }
        }
    }
});

function send(method, params = {}, sessionId = undefined) {
    const id = nextId++;
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject, method }));
}

// Resolves on the next event of that name in the session; listening starts before the command
// that causes it is sent.
function next(method, sessionId) {
    return new Promise((resolve) => listeners.push((message) => {
        if (message.method === method && message.sessionId === sessionId) {
            resolve(message.params);
            return true;
        }
        return false;
    }));
}

async function main() {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const page = (method, params) => send(method, params, sessionId);
    const evaluate = async (expression) => {
        const { result, exceptionDetails } = await page('Runtime.evaluate',
            { expression, awaitPromise: true, returnByValue: true });
        if (exceptionDetails) {
            throw new Error(`in the page: ${exceptionDetails.exception?.description ||
                exceptionDetails.text}`);
        }
        return result.value;
    };
    const load = async (width, height, mobile) => {
        await page('Emulation.setDeviceMetricsOverride',
            { width, height, deviceScaleFactor: 1, mobile });
        const loaded = next('Page.loadEventFired', sessionId);
        const { errorText } =
            await page('Page.navigate', { url: pathToFileURL(path.resolve(report)).href });
        if (errorText) {
            fail(`the browser could not open it: ${errorText}`);
        }
        await loaded;
    };
    await page('Page.enable');
    await page('Runtime.enable');

    // Serious and critical violations fail, and so does a page without its one main landmark
    // or with content outside the landmarks (moderate in axe's eyes).
    const required = new Set(['landmark-one-main', 'region']);
    const axeSource = fs.readFileSync(axePath, 'utf8');
    let version = '';
    let minor = 0;
    const audit = async (width) => {
        await evaluate(axeSource);
        version = await evaluate('axe.version');
        const violations = await evaluate(`axe.run(document, { resultTypes: ['violations'] })
            .then((r) => r.violations.map((v) => ({
                id: v.id, impact: v.impact, help: v.help,
                nodes: v.nodes.length, first: v.nodes[0] && v.nodes[0].target.join(' ') })))`);
        for (const v of violations) {
            console.log(`axe at ${width} px, ${v.impact}: ${v.id} (${v.help}): ${v.nodes} ` +
                `nodes, the first ${v.first}`);
        }
        const grave = violations.filter((v) =>
            v.impact === 'serious' || v.impact === 'critical' || required.has(v.id));
        if (grave.length) {
            fail(`axe-core ${version} at ${width} px: ` + grave.map((v) =>
                `${v.id} (${v.impact})`).join(', '));
        }
        minor += violations.length;
    };

    await load(1200, 1600, false);
    await audit(1200);

    // As a phone lays it out: without its viewport declaration the page would be 980 px wide,
    // and content wider than the window widens the page with it. Checked again there, where
    // the boxes scroll (a box that scrolls must be reachable from the keyboard).
    await load(480, 900, true);
    const narrow = await evaluate(`({
        page: document.scrollingElement.scrollWidth,
        window: window.innerWidth,
        boxes: [...document.querySelectorAll('.wide')]
            .filter((box) => box.scrollWidth > box.clientWidth).length })`);
    if (narrow.window !== 480 || narrow.page > 480) {
        fail(`in a 480 px window the page is laid out ${narrow.window} px wide and scrolls ` +
            `${narrow.page} px sideways`);
    }
    if (narrow.boxes < minBoxes) {
        fail(`at 480 px ${narrow.boxes} boxes scroll on their own, expected ${minBoxes} or more`);
    }
    await audit(480);
    console.log(`PASS: ${name}: axe-core ${version} at 1200 and 480 px: ${minor} minor or ` +
        `moderate violations, none serious; at 480 px the page is ${narrow.page} px wide and ` +
        `${narrow.boxes} boxes scroll on their own`);
    finished = true;
    clearTimeout(deadline);
    await send('Browser.close').catch(() => {});
    if (chrome) {
        chrome.kill();
    }
}

main().catch((error) => fail(error.message));
