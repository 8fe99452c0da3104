// The worker that lays out the schematic with Graphviz (compiled to WebAssembly), away from the
// page's thread: a large project's layout takes a while, and the page draws the editor
// meanwhile and stays responsive.
/// <reference lib="webworker" />
import { Graphviz } from '@hpcc-js/wasm-graphviz';

/** A layout asked for: a graph in the dot language. */
export interface LayoutRequest {
  id: number;
  dot: string;
}
/** Its layout as Graphviz's JSON, or why there is none. */
export type LayoutReply = { id: number; json: string } | { id: number; error: string };

const graphviz = Graphviz.load();

/** Layouts of made-up networks while no layout is asked for: the browser first compiles
 *  Graphviz's code quickly and compiles it well only once it has run a while, so that the first
 *  layout of a large project would take several times as long as the next. A layout asked for
 *  meanwhile waits for one of them at most. */
const kWarmSizes = [40, 80, 120, 120];
let asked = 0;
function warmGraph(nodes: number): string {
  const lines = ['digraph warm { graph [nodesep=0.5, ranksep=0.35, splines=true];',
    'node [shape=circle, fixedsize=true, label=""]; edge [dir=none, fontsize=10];'];
  for (let k = 1; k < nodes; ++k) {
    lines.push(`n${k >> 1} -> n${k} [label="φ${100 + k}\\n${10 * k}m"];`);
    if (k % 4 === 0) lines.push(`n${k} -> n${k - 3} [label="φ${k}\\n${k}m"];`);
  }
  return lines.join('\n') + '}';
}
void graphviz.then((gv) => {
  let step = 0;
  const next = () => {
    if (step >= kWarmSizes.length) return;
    if (asked === 0) gv.layout(warmGraph(kWarmSizes[step++]), 'json', 'dot');
    setTimeout(next, asked ? 100 : 0);
  };
  setTimeout(next);
});

self.onmessage = async (event: MessageEvent<LayoutRequest>) => {
  const { id, dot } = event.data;
  ++asked;
  try {
    const json = (await graphviz).layout(dot, 'json', 'dot');
    (self as unknown as DedicatedWorkerGlobalScope).postMessage({ id, json } satisfies LayoutReply);
  } catch (error) {
    (self as unknown as DedicatedWorkerGlobalScope).postMessage({ id, error: String(error) } satisfies LayoutReply);
  } finally {
    --asked;
  }
};
