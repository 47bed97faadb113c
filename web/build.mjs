// Builds web/dist from web/src and the pinned uPlot: plain copies, so the files compiled into
// rx47-cli are the sources as written (no bundler, nothing minified but uPlot's own build).
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, 'dist');
rmSync(dist, { recursive: true, force: true });
mkdirSync(dist);
for (const name of ['index.html', 'app.js', 'app.css']) cpSync(join(here, 'src', name), join(dist, name));
for (const name of ['uPlot.iife.min.js', 'uPlot.min.css', 'LICENSE'])
  cpSync(join(here, 'node_modules', 'uplot', name === 'LICENSE' ? name : `dist/${name}`),
         join(dist, name === 'LICENSE' ? 'uPlot.LICENSE.txt' : name));
