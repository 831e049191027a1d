// node board/tools/join-modules.mjs ENTRY OUT: the ES module ENTRY and the modules it imports
// (from board/src, by relative path) joined into one classic script OUT, each module in a function
// of its own, in the order they import one another. The page is served by a broker's http_dir,
// which sends no Content-Type, and browsers run no module script without a JavaScript one; a
// classic script they run. The modules keep to what this joiner knows (eslint.config.mjs holds
// them to it):
//   import { a, b as c } from './file.js';
//   export function f ... / export async function f ... / export class C ... / export const x = ...
import fs from 'node:fs';
import path from 'node:path';

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'(\.\/[\w-]+\.js)';[ \t]*$/gm;
const EXPORT = /^export (?:async function|function|class|const) (\w+)/gm;

function fail(file, what) {
  throw new Error(`${file}: ${what}`);
}

// The module in `file` as a function body that returns its exports, after the modules it needs.
function join(file, done, joining, out) {
  if (done.has(file)) return done.get(file);
  if (joining.has(file)) fail(file, 'imports itself through ' + [...joining].join(' -> '));
  joining.add(file);
  let text = fs.readFileSync(file, 'utf8');
  text = text.replace(IMPORT, (line, names, from) => {
    const dependency = join(path.join(path.dirname(file), from), done, joining, out);
    const bindings = names.split(',').map((n) => n.trim()).filter(Boolean).map((n) => {
      const m = /^(\w+)(?:\s+as\s+(\w+))?$/.exec(n);
      if (!m) fail(file, 'cannot join the import of ' + JSON.stringify(n));
      return m[2] ? `${m[1]}: ${m[2]}` : m[1];
    });
    return `const { ${bindings.join(', ')} } = ${dependency};`;
  });
  const exported = [];
  text = text.replace(EXPORT, (line, name) => {
    exported.push(name);
    return line.slice('export '.length);
  });
  const left = /^\s*(import|export)\b.*$/m.exec(text);
  if (left) fail(file, 'cannot join ' + JSON.stringify(left[0].trim()));
  const name = '$' + path.basename(file, '.js').replace(/\W/g, '_');
  out.push(`// ${path.basename(file)}\nconst ${name} = (() => {\n${text}\nreturn { ${exported.join(', ')} };\n})();\n`);
  joining.delete(file);
  done.set(file, name);
  return name;
}

const [entry, outFile] = process.argv.slice(2);
if (!entry || !outFile) {
  console.error('usage: join-modules.mjs ENTRY OUT');
  process.exit(2);
}
const parts = [];
try {
  join(path.resolve(entry), new Map(), new Set(), parts);
} catch (error) {
  console.error('join-modules: ' + error.message);
  process.exit(1);
}
const script = `// Joined from board/src/ by board/tools/join-modules.mjs (${path.basename(entry)} and what it imports).\n` +
               `'use strict';\n(() => {\n${parts.join('\n')}})();\n`;
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile + '.tmp', script);
fs.renameSync(outFile + '.tmp', outFile);
