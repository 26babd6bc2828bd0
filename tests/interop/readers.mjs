// Every npm reader of BMFont descriptors the interop test knows reads each
// descriptor given, and finds every character of CHARS under its own id
// (and Pixi's parser under the character itself, astral ones included).
//
//   node readers.mjs CHARS DESCRIPTOR...
import fs from 'fs';
import { createRequire } from 'module';

const require = createRequire(import.meta.url);
const parseAscii = require('parse-bmfont-ascii');
const parseXml = require('parse-bmfont-xml');
const parseBinary = require('parse-bmfont-binary');
const loadBmfont = require('load-bmfont');
const { bitmapFontTextParser } = require(
  new URL('node_modules/pixi.js/lib/scene/text-bitmap/asset/bitmapFontTextParser.js', import.meta.url).pathname);

const [chars, ...descriptors] = process.argv.slice(2);
const expected = [...new Set([...chars])].map(c => c.codePointAt(0)).sort((a, b) => a - b);
let faults = 0;
const fault = (what) => { console.log('FAULT ' + what); faults++; };
const sameIds = (reader, file, list) => {
  const ids = list.map(c => Number(c.id)).sort((a, b) => a - b);
  if (JSON.stringify(ids) !== JSON.stringify(expected)) {
    fault(`${reader} reads ${file} as ids ${ids.join(',')}; wanted ${expected.join(',')}`);
  }
};

for (const file of descriptors) {
  const bytes = fs.readFileSync(file);
  const text = bytes.toString('utf8');
  try {
    if (bytes.subarray(0, 3).toString() === 'BMF') {
      sameIds('parse-bmfont-binary', file, parseBinary(bytes).chars);
    } else if (text.startsWith('<')) {
      sameIds('parse-bmfont-xml', file, parseXml(text).chars);
    } else if (text.startsWith('{')) {
      sameIds('JSON.parse', file, JSON.parse(text).chars);
    } else {
      sameIds('parse-bmfont-ascii', file, parseAscii(text).chars);
      const pixi = bitmapFontTextParser.parse(text);
      for (const code of expected) {
        const letter = String.fromCodePoint(code);
        if (!pixi.chars[letter] || pixi.chars[letter].id !== code) {
          fault(`PixiJS's text parser has no char ${JSON.stringify(letter)} (U+${code.toString(16)}) in ${file}`);
        }
      }
    }
  } catch (e) {
    fault(`${file}: ${e.message}`);
  }
  const loaded = await new Promise(resolve => loadBmfont(file, (error, font) => resolve({ error, font })));
  if (loaded.error) fault(`load-bmfont: ${file}: ${loaded.error.message}`);
  else sameIds('load-bmfont', file, loaded.font.chars);
}
console.log(`${descriptors.length} descriptors, ${faults} faults`);
process.exit(faults ? 1 : 0);
