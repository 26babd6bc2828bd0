// Draws text from atlases with PixiJS 8 (WebGL) in headless Chromium, as a
// web page would, and compares the ink of each drawing with the ink of
// glyphloom-cli's own preview of the same text at the same scale: a field
// that Pixi drew hollow, or a character it lost, shows as less ink.
//
//   node pixi-draw.mjs DIR SCALE CASE...      CASE: NAME|DESCRIPTOR|PREVIEW.png|TEXT
// Writes DIR/NAME_pixi.png for every case; exits 1 when one is off.
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';

const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');
const [dir, scale, ...cases] = process.argv.slice(2);
const pixi = fs.readFileSync(new URL('node_modules/pixi.js/dist/pixi.min.js', import.meta.url));

// WebGL on SwiftShader, Chromium's software renderer; nothing reached over the
// network; a profile of its own; no sandbox only for root, where Chromium
// will not start with one.
const profile = fs.mkdtempSync(path.join(dir, 'chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || 'chromium',
  headless: true,
  userDataDir: profile,
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
         '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--disable-quic', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
let faults = 0;
try {
  const page = await browser.newPage();
  page.on('pageerror', e => console.log('page error: ' + e.message));
  await page.setRequestInterception(true);
  // The atlases are served from DIR as http://atlas.test/NAME; nothing else is fetched.
  page.on('request', r => {
    const url = new URL(r.url());
    if (url.hostname !== 'atlas.test') return r.abort();
    if (url.pathname === '/') return r.respond({ contentType: 'text/html', body: '<!doctype html><body></body>' });
    if (url.pathname === '/pixi.js') return r.respond({ contentType: 'text/javascript', body: pixi });
    const file = path.join(dir, path.basename(decodeURIComponent(url.pathname)));
    if (!fs.existsSync(file)) return r.respond({ status: 404, body: '' });
    const type = file.endsWith('.png') ? 'image/png' : file.endsWith('.json') ? 'application/json' : 'text/plain';
    r.respond({ status: 200, contentType: type, body: fs.readFileSync(file) });
  });
  await page.goto('http://atlas.test/');
  await page.addScriptTag({ url: 'http://atlas.test/pixi.js' });
  for (const c of cases) {
    const [name, descriptor, preview, text] = c.split('|');
    const r = await page.evaluate(async (descriptor, preview, text, scale) => {
      const ink = (pixels) => { let sum = 0; for (let i = 0; i < pixels.length; i += 4) sum += pixels[i]; return sum / 255; };
      const image = new Image();
      image.src = 'http://atlas.test/' + preview;
      await image.decode();
      const canvas2d = document.createElement('canvas');
      canvas2d.width = image.width, canvas2d.height = image.height;
      const context = canvas2d.getContext('2d');
      context.drawImage(image, 0, 0);
      const previewInk = ink(context.getImageData(0, 0, image.width, image.height).data);

      const app = new PIXI.Application();
      await app.init({ width: image.width + 64, height: image.height + 64, background: 0x000000,
                       preference: 'webgl', antialias: false, preserveDrawingBuffer: true });
      const font = await PIXI.Assets.load({ src: 'http://atlas.test/' + descriptor, loadParser: 'loadBitmapFont' });
      const line = new PIXI.BitmapText({ text, style: { fontFamily: font.fontFamily,
                                                         fontSize: font.baseMeasurementFontSize * scale,
                                                         fill: 0xffffff } });
      line.x = 8, line.y = 8;
      app.stage.addChild(line);
      app.render();
      const drawn = app.renderer.extract.pixels({ target: app.stage,
                                                  frame: new PIXI.Rectangle(0, 0, app.screen.width, app.screen.height) });
      const result = { previewInk, pixiInk: ink(drawn.pixels), field: font.distanceField?.type ?? 'none',
                       png: app.canvas.toDataURL() };
      await PIXI.Assets.unload('http://atlas.test/' + descriptor);
      app.destroy(true);
      return result;
    }, descriptor, preview, text, Number(scale));
    fs.writeFileSync(path.join(dir, name + '_pixi.png'), Buffer.from(r.png.split(',')[1], 'base64'));
    const ratio = r.pixiInk / r.previewInk;
    const off = !(ratio > 0.85 && ratio < 1.15);
    faults += off;
    console.log(`${off ? 'FAULT ' : ''}${name}: PixiJS draws ${r.pixiInk.toFixed(0)} pixels of ink ` +
                `(field ${r.field}), the preview ${r.previewInk.toFixed(0)}: ${ratio.toFixed(3)} of it`);
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(faults ? 1 : 0);
