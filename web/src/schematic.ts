// The network schematic: the nodes and links of the topology laid out by Graphviz (compiled to
// WebAssembly, in a worker of its own), the loops outlined each in its colour, the source, pumps and valves
// marked. The same file gives the same picture; positions the user drags are kept apart, in a
// layout file beside the data file. After a run the nodes take the colour of their effective
// head and the links of their velocity, with arrows in the direction of the flow.
import LayoutWorker from './layout-worker.ts?worker&inline';
import type { LayoutReply } from './layout-worker';
import { positions, type Layout } from './layout-file';
import type { ZefDocument } from './document';
import type { PeriodResults, RunPeriod } from './protocol';
import { numberText, resultText } from './numbers';
import { splineMiddle } from './spline';

const SVG = 'http://www.w3.org/2000/svg';

export interface NetNode {
  index: number; // topology row
  name: string;
  x: number;
  y: number;
  r: number;
  source: boolean;
  /** A name that links lead to but no topology row has. */
  missing?: boolean;
  /** Head change of a pressure-control node: > 0 a booster pump, < 0 a reducing valve. */
  device?: number;
  subSource?: boolean;
}
export interface NetLink {
  number: number; // link number: nodes in order, slots 1 to 3
  from: number;   // index into nodes
  to: number;
  row: number;
  slot: number;
  diameter: number;
  length: number;
  /** Graphviz's spline and label place, for the links whose ends have not been moved. */
  path: string;
  /** The spline's points: a start, then three for each cubic piece. */
  spline: [number, number][];
  labelAt: [number, number];
}
export interface NetLoop {
  row: number;
  names: string[];
  closed: boolean;
}
export interface Network {
  nodes: NetNode[];
  links: NetLink[];
  loops: NetLoop[];
  width: number;
  height: number;
}

/** A selection in the schematic: a node (its topology row), a link, or a loop. */
export type Pick = { kind: 'node'; row: number } | { kind: 'link'; row: number; slot: number } | { kind: 'loop'; row: number };

const palette = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2', '#7f7f7f',
  '#bcbd22', '#393b79', '#637939', '#843c39', '#7b4173', '#3182bd', '#e6550d'];
export const loopColour = (row: number) => palette[(row - 1) % palette.length];

/** Graphviz in a worker of its own, started once; layouts by request number. */
let layouts: { worker: Worker; next: number; waiting: Map<number, (reply: LayoutReply) => void> } | null = null;
function layoutWorker() {
  if (layouts) return layouts;
  const worker = new LayoutWorker();
  const started = { worker, next: 1, waiting: new Map<number, (reply: LayoutReply) => void>() };
  worker.onmessage = (event: MessageEvent<LayoutReply>) => {
    started.waiting.get(event.data.id)?.(event.data);
    started.waiting.delete(event.data.id);
  };
  worker.onerror = (event) => {
    for (const answer of started.waiting.values()) answer({ id: 0, error: event.message || 'worker failed' });
    layouts = null;
    worker.terminate();
  };
  return (layouts = started);
}
/** The layout of a graph in the dot language, as Graphviz's JSON. */
function graphvizLayout(dot: string): Promise<string> {
  const w = layoutWorker();
  const id = w.next++;
  return new Promise((resolve, reject) => {
    w.waiting.set(id, (reply) => ('json' in reply ? resolve(reply.json) : reject(new Error(reply.error))));
    w.worker.postMessage({ id, dot });
  });
}
const pt = (text: string) => text.split(',').map(Number) as [number, number];

function dotString(text: string) {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

/** A text's width in the schematic's font, full-width characters twice as wide. */
function textWidth(text: string, size: number) {
  let units = 0;
  for (const c of text) units += c.codePointAt(0)! > 0xff ? 1 : 0.6;
  return units * size;
}

/** A link's label: its diameter (mm: the computed one after a run, 設計 before a run for a
 *  designed one) and its length. */
export function linkLabel(l: { diameter: number; length: number }, computed?: number): [string, string] {
  const diameter = computed ?? (l.diameter === 1 ? '設計' : l.diameter);
  return [`φ${diameter}`, `${l.length}m`];
}

/** A pump's or valve's label: its head change (after a run the computed one, as the report
 *  and the profile write it). */
export function deviceLabel(headChange: number): string {
  const pump = headChange > 0;
  return `${pump ? '▲ポンプ' : '▼減圧弁'} ${pump ? '+' : ''}${numberText(headChange)}m`;
}

/** The network of the document's topology, loop list and pressure-control nodes, laid out. */
export async function layoutNetwork(doc: ZefDocument): Promise<Network> {
  const nodes: NetNode[] = [];
  const byName = new Map<string, number>();
  const count = doc.nodeCount();
  for (let r = 1; r <= count; ++r) {
    const name = doc.field(doc.S.topology, r, 1)?.text ?? '';
    nodes.push({ index: r, name, x: 0, y: 0, r: 0, source: r === 1 });
    if (!byName.has(name)) byName.set(name, nodes.length - 1);
  }
  const nodeOf = (name: string) => {
    if (!byName.has(name)) {
      nodes.push({ index: 0, name, x: 0, y: 0, r: 0, source: false, missing: true });
      byName.set(name, nodes.length - 1);
    }
    return byName.get(name)!;
  };
  const links: NetLink[] = [];
  for (let r = 1; r <= count; ++r)
    for (let slot = 1; slot <= 3; ++slot) {
      const diameter = doc.value(doc.S.topology, r, 4 + slot);
      if (!(diameter > 0)) continue;
      const to = nodeOf(doc.field(doc.S.topology, r, 1 + slot)?.text ?? '');
      links.push({ number: links.length + 1, from: r - 1, to, row: r, slot, diameter,
        length: doc.value(doc.S.topology, r, 7 + slot), path: '', spline: [], labelAt: [0, 0] });
    }
  for (const k of doc.rows(doc.S.pressureNodes)) {
    const i = byName.get(doc.field(doc.S.pressureNodes, k, 1)?.text ?? '');
    if (i !== undefined) nodes[i].device = doc.value(doc.S.pressureNodes, k, 2);
  }
  for (const k of doc.rows(doc.S.subSources)) {
    const i = byName.get(doc.field(doc.S.subSources, k, 1)?.text ?? '');
    if (i !== undefined) nodes[i].subSource = true;
  }
  const loops: NetLoop[] = [];
  for (const row of doc.rows(doc.S.loops)) {
    const fields = doc.rowFields(doc.S.loops, row);
    const names = fields.slice(0, -1).map((f) => f.text);
    if (names.length >= 2) loops.push({ row, names, closed: names.length > 2 && names[0] === names.at(-1) });
  }

  // Downstream from the source, as the following nodes lead: a layered drawing.
  const lines = ['digraph zef {', 'graph [rankdir=TB, nodesep=0.5, ranksep=0.35, splines=true];',
    'node [shape=circle, fixedsize=true, fontsize=11, label=""];', 'edge [dir=none, fontsize=10];'];
  nodes.forEach((n, k) => {
    const width = Math.max(0.42, (textWidth(n.name, 11) + 10) / 72);
    lines.push(`n${k} [width=${width.toFixed(3)}, height=${width.toFixed(3)}];`);
  });
  for (const l of links) lines.push(`n${l.from} -> n${l.to} [label=${dotString(linkLabel(l).join('\n'))}];`);
  lines.push('}');
  const json = JSON.parse(await graphvizLayout(lines.join('\n')));
  const [, , width, height] = (json.bb as string).split(',').map(Number);
  const flip = ([x, y]: [number, number]): [number, number] => [x, height - y];
  for (const o of json.objects ?? []) {
    const k = Number(/^n(\d+)$/.exec(o.name)?.[1]);
    if (!(k >= 0 && k < nodes.length)) continue;
    [nodes[k].x, nodes[k].y] = flip(pt(o.pos));
    nodes[k].r = (Number(o.width) * 72) / 2;
  }
  (json.edges ?? []).forEach((e: { pos?: string; lp?: string }, k: number) => {
    const l = links[k];
    if (!l || !e.pos) return;
    const points = e.pos.split(' ').filter((p) => !/^[se],/.test(p)).map((p) => flip(pt(p)));
    let d = `M${points[0].join(',')}`;
    for (let i = 1; i + 2 < points.length; i += 3)
      d += ` C${points[i].join(',')} ${points[i + 1].join(',')} ${points[i + 2].join(',')}`;
    l.path = d;
    l.spline = points;
    l.labelAt = e.lp ? flip(pt(e.lp)) : [(nodes[l.from].x + nodes[l.to].x) / 2, (nodes[l.from].y + nodes[l.to].y) / 2];
  });
  return { nodes, links, loops, width, height };
}

// --- Results of a run. ---

export interface NodeValues {
  grade: number;
  ground: number;
  effective: number;
  staticHead: number;
}
export interface LinkValues {
  from: string;
  to: string;
  flow: number;
  velocity: number;
  gradient: number;
  loss: number;
  diameter: number;
}

/** The node and link values of one period, from the case's named results (by node name, and
 *  by link number in the direction the lower loop walks it). */
export function periodValues(period: PeriodResults) {
  const nodes = new Map<string, NodeValues>();
  for (const n of period.results.nodes)
    if (n.hasRow && !nodes.has(n.name))
      nodes.set(n.name, { ground: n.groundM, grade: n.gradeM!, effective: n.effectiveHeadM!, staticHead: n.staticHeadM! });
  const links = new Map<number, LinkValues>();
  for (const p of period.results.pipes)
    if (!links.has(p.link))
      links.set(p.link, { from: p.from, to: p.to, flow: p.flowLps, velocity: p.velocityMps, gradient: p.gradientPerMille,
        loss: p.headLossM, diameter: p.diameterMm });
  // The head changes of the pumps and valves, as the profiles along the loops give them.
  const devices = new Map<string, number>();
  for (const profile of period.results.profiles)
    for (const d of profile.devices) devices.set(profile.points[d.point].name, d.headChange);
  return { nodes, links, devices };
}

/** A colour of a scale from `low` to `high`: red, yellow, green, blue. */
export function scaleColour(value: number, low: number, high: number, hues = [0, 50, 120, 210]): string {
  const t = high > low ? Math.min(1, Math.max(0, (value - low) / (high - low))) : 1;
  const at = t * (hues.length - 1), k = Math.min(hues.length - 2, Math.floor(at));
  const hue = hues[k] + (hues[k + 1] - hues[k]) * (at - k);
  return `hsl(${hue.toFixed(0)},70%,${(52 - 8 * t).toFixed(0)}%)`;
}

/** The style of the drawing, inside the SVG so that a saved or printed picture looks the same. */
const style = `
.link{fill:none;stroke:#555;stroke-width:2}
.link.missing{stroke-dasharray:4 3;stroke:#b00}
.link-hit{fill:none;stroke:transparent;stroke-width:12;cursor:pointer}
.link-label{font:calc(10px * var(--label-scale, 1)) sans-serif;fill:#333;paint-order:stroke;stroke:#fff;stroke-width:3px;pointer-events:none}
.node circle{fill:#fff;stroke:#333;stroke-width:1.5}
.node.source circle{fill:#cfe3ff;stroke:#1f4e9c;stroke-width:3}
.node.missing circle{stroke:#b00;stroke-dasharray:3 2}
.node text{font:11px sans-serif;text-anchor:middle;dominant-baseline:central;pointer-events:none}
.node{cursor:grab}
.loop{fill-opacity:.08;stroke-width:2}
.loop.open{fill:none;stroke-width:9;stroke-opacity:.28;stroke-linecap:round;stroke-linejoin:round;stroke-dasharray:2 10}
.loop-label{font:bold calc(11px * var(--label-scale, 1)) sans-serif;pointer-events:none}
.node .device{font:calc(12px * var(--label-scale, 1)) sans-serif;text-anchor:start;pointer-events:none}
.tag{pointer-events:none}
.device.pump{fill:#0a6b2a}
.device.valve{fill:#9c2a00}
.node .tag{font:calc(10px * var(--label-scale, 1)) sans-serif;fill:#1f4e9c}
.selected circle,.node.selected circle{stroke:#ff8c00!important;stroke-width:4!important}
.link.selected{stroke:#ff8c00!important;stroke-width:5!important}
.loop.selected{stroke-width:4;fill-opacity:.2}
.node.low circle{stroke:#d00!important;stroke-width:4!important}
.node.negative circle{fill:#5a0000!important}
.node.negative text{fill:#fff}
.flow-arrow{stroke:none;pointer-events:none}
.link-label.designed{fill:#6a1b9a;font-weight:bold}
.link.designed{stroke:#6a1b9a;stroke-dasharray:8 3}
`;

function svg<K extends keyof SVGElementTagNameMap>(tag: K, attrs: Record<string, string | number> = {},
                                                  text?: string): SVGElementTagNameMap[K] {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (text !== undefined) e.textContent = text;
  return e;
}

export class Schematic {
  net: Network | null = null;
  private svgEl: SVGSVGElement;
  private view = { x: 0, y: 0, w: 100, h: 100 };
  private layout: Layout = { nodes: positions() };
  private results: RunPeriod[] = [];
  private period = 0;
  private minimumHead: number | null = null;
  /** The open paths' labels of the drawing, with the node each is placed beside. */
  private openLabels: { label: SVGTextElement; end: NetNode }[] = [];
  /** The labels' scale the open paths' labels were placed for. */
  private labelScale = 0;
  /** A least-cost design shown on the links, by `row/slot`: the rule's and the design's mm. */
  private design: Map<string, { rule: number; best: number }> | null = null;
  private picked: Pick | null = null;
  /** Whether the drawing is on screen; one asked for while it is not is made when it is shown. */
  private shown = false;
  private stale = false;
  /** Called when the user picks a node, link or loop. */
  onPick: (pick: Pick) => void = () => {};
  /** Called when the user has dragged a node. */
  onLayoutChange: (layout: Layout) => void = () => {};

  constructor(private host: HTMLElement, private legend: HTMLElement, private tip: HTMLElement) {
    this.svgEl = svg('svg', { id: 'schematic-svg', xmlns: SVG });
    host.replaceChildren(this.svgEl);
    this.panAndZoom();
    // The labels' size follows the drawing's size on the screen (a resized window, a tab shown).
    new ResizeObserver(() => this.applyView()).observe(this.svgEl);
    // Graphviz made ready while the page waits for a file, not when the file is opened.
    (window.requestIdleCallback ?? setTimeout)(() => void layoutWorker());
  }

  get svgElement() {
    return this.svgEl;
  }
  get layoutPositions(): Layout {
    return { nodes: positions(this.layout.nodes) };
  }

  async show(doc: ZefDocument, layout?: Layout) {
    const net = await layoutNetwork(doc);
    const fresh = !this.net;
    this.net = net;
    if (layout) this.layout = { nodes: positions(layout.nodes) };
    for (const n of net.nodes) {
      const moved = this.layout.nodes[n.name];
      if (moved) [n.x, n.y] = moved;
    }
    this.draw();
    if (fresh || layout) this.fit();
  }

  /** The drawing shown or hidden (its tab chosen or left): drawn now if it was asked for meanwhile. */
  setShown(shown: boolean) {
    this.shown = shown;
    if (shown && this.stale) this.draw();
  }

  setLayout(layout: Layout) {
    this.layout = { nodes: positions(layout.nodes) };
  }

  /** The results of a run: its periods, the period shown (by number) and the minimum head. */
  setResults(results: RunPeriod[], period?: number): Promise<void> {
    this.results = results;
    return this.setPeriod(period ?? results[0]?.period ?? 0);
  }
  /** The period shown, drawn once its results have come from the module. */
  async setPeriod(period: number): Promise<void> {
    this.period = period;
    const chosen = this.results.find((p) => p.period === period);
    if (chosen && !chosen.loaded) {
      // Drawn without values should they not come (a module that stopped meanwhile).
      await chosen.load().catch(() => undefined);
      if (this.period !== period || !this.results.includes(chosen)) return;
    }
    this.draw();
  }
  /** Shows a least-cost design's diameters on its links (null: none). */
  setDesign(design: Map<string, { rule: number; best: number }> | null) {
    this.design = design;
    this.draw();
  }
  setMinimumHead(head: number | null) {
    this.minimumHead = head;
    this.draw();
  }

  pick(p: Pick | null) {
    this.picked = p;
    for (const e of this.svgEl.querySelectorAll('.selected')) e.classList.remove('selected');
    if (!p || !this.net) return;
    const selector = p.kind === 'node' ? `.node[data-row="${p.row}"]`
      : p.kind === 'link' ? `.link[data-row="${p.row}"][data-slot="${p.slot}"]` : `.loop[data-loop="${p.row}"]`;
    for (const e of this.svgEl.querySelectorAll(selector)) e.classList.add('selected');
  }

  /** The box of the whole drawing: what the browser measures when it is shown, otherwise the
   *  layout's box with the node positions. */
  private contentBox() {
    const margin = 12;
    try {
      const b = this.svgEl.getBBox();
      if (b.width > 0 && b.height > 0) return { x: b.x - margin, y: b.y - margin, w: b.width + 2 * margin, h: b.height + 2 * margin };
    } catch {
      // Not rendered: measured from the layout below.
    }
    const net = this.net!;
    const xs = net.nodes.map((n) => n.x), ys = net.nodes.map((n) => n.y);
    const x0 = Math.min(0, ...xs) - 2 * margin, y0 = Math.min(0, ...ys) - 2 * margin;
    const x1 = Math.max(net.width, ...xs) + 2 * margin, y1 = Math.max(net.height, ...ys) + 2 * margin;
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  }

  /** Shows the whole drawing. */
  fit() {
    if (!this.net) return;
    this.view = this.contentBox();
    this.applyView();
  }

  private applyView() {
    const v = this.view;
    this.svgEl.setAttribute('viewBox', `${v.x} ${v.y} ${v.w} ${v.h}`);
    // Labels keep at least their size on the screen when the whole of a large network is shown.
    const box = this.svgEl.getBoundingClientRect();
    const scale = box.width > 0 && box.height > 0 ? Math.max(v.w / box.width, v.h / box.height) : 1;
    const labelScale = Math.ceil(Math.max(1, scale) * 1000) / 1000;
    this.svgEl.style.setProperty('--label-scale', String(labelScale));
    if (Math.abs(labelScale - this.labelScale) > 0.05 * labelScale) {
      this.labelScale = labelScale;
      this.placeOpenLabels();
    }
  }

  /** The labels of the open paths, each beside its path's end where it overlaps no node, no
   *  link's or device's label and no other loop's label at the labels' size on the screen: below right of
   *  the end, else below left, above right, above left, each up to three lines further off and
   *  three characters further aside, then right or left; when none is free, the one that
   *  covers least. */
  private placeOpenLabels() {
    const net = this.net;
    if (!net || !this.openLabels.length) return;
    const s = Math.max(1, this.labelScale), size = 11 * s;
    type Box = { x0: number; y0: number; x1: number; y1: number };
    const overlaps = (a: Box, b: Box) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    const textWidth = (text: string) => [...text].reduce((w, c) => w + (c.charCodeAt(0) > 0xff ? 1 : 0.6), 0) * size;
    const taken: Box[] = net.nodes.map((n) => ({ x0: n.x - n.r, y0: n.y - n.r, x1: n.x + n.r, y1: n.y + n.r }));
    for (const t of this.svgEl.querySelectorAll<SVGTextElement>('.loop-label')) {
      if (this.openLabels.some((o) => o.label === t)) continue;
      const x = Number(t.getAttribute('x')), y = Number(t.getAttribute('y')), w = textWidth(t.textContent ?? '');
      taken.push({ x0: x - w / 2, y0: y - size, x1: x + w / 2, y1: y + 0.3 * size });
    }
    // The links' labels: two lines about their point, 10 px at the labels' scale.
    const line = 10 * s;
    for (const t of this.svgEl.querySelectorAll<SVGTextElement>('.link-label')) {
      const x = Number(t.getAttribute('x')), y = Number(t.getAttribute('y'));
      const w = Math.max(...[...t.querySelectorAll('tspan')].map((l) => textWidth(l.textContent ?? ''))) * (line / size);
      taken.push({ x0: x - w / 2, y0: y - 1.5 * line, x1: x + w / 2, y1: y + 0.9 * line });
    }
    // The pumps' and valves' labels, 12 px, right of their node's top.
    for (const t of this.svgEl.querySelectorAll<SVGTextElement>('.node .device')) {
      const n = net.nodes[Number((t.parentNode as SVGGElement).dataset.node)];
      if (!n) continue;
      const x = n.x + n.r + 3, y = n.y - n.r + 4, w = textWidth(t.textContent ?? '') * (12 / 11);
      taken.push({ x0: x, y0: y - 12 * s, x1: x + w, y1: y + 0.3 * 12 * s });
    }
    for (const { label, end } of this.openLabels) {
      const w = textWidth(label.textContent ?? ''), gap = end.r + 4 * s;
      const places: [number, number, 'start' | 'end'][] = [];
      for (const drop of [0, 1.3 * size, 2.6 * size, 3.9 * size])
        for (const side of [gap, gap + 3 * size])
          places.push([end.x + side, end.y + end.r + size + drop, 'start'], [end.x - side, end.y + end.r + size + drop, 'end'],
            [end.x + side, end.y - end.r - 0.3 * size - drop, 'start'], [end.x - side, end.y - end.r - 0.3 * size - drop, 'end']);
      places.push([end.x + gap, end.y + 0.35 * size, 'start'], [end.x - gap, end.y + 0.35 * size, 'end']);
      const boxOf = ([x, y, anchor]: [number, number, 'start' | 'end']): Box =>
        ({ x0: anchor === 'start' ? x : x - w, y0: y - size, x1: anchor === 'start' ? x + w : x, y1: y + 0.3 * size });
      // The first free place, or else the one that covers least of what is there.
      const covered = (p: [number, number, 'start' | 'end']) => {
        const a = boxOf(p);
        return taken.reduce((sum, b) => sum + (overlaps(a, b)
          ? (Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0)) * (Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0)) : 0), 0);
      };
      const place = places.find((p) => covered(p) === 0) ??
        places.reduce((best, p) => (covered(p) < covered(best) ? p : best));
      label.setAttribute('x', String(place[0]));
      label.setAttribute('y', String(place[1]));
      label.setAttribute('text-anchor', place[2]);
      taken.push(boxOf(place));
    }
  }

  private valuesOfPeriod() {
    const period = this.results.find((p) => p.period === this.period)?.loaded;
    return period ? periodValues(period) : null;
  }

  private draw(hiddenToo = false) {
    const net = this.net;
    if (!net) return;
    if (!this.shown && !hiddenToo) {
      this.stale = true;
      return;
    }
    this.stale = false;
    const values = this.valuesOfPeriod();
    const root = this.svgEl;
    root.replaceChildren(svg('style', {}, style));
    this.openLabels = [];
    const loopsLayer = svg('g', { class: 'loops' }), linksLayer = svg('g', { class: 'links' });
    const labelsLayer = svg('g', { class: 'labels' }), nodesLayer = svg('g', { class: 'nodes' });
    root.append(loopsLayer, linksLayer, labelsLayer, nodesLayer);
    const at = (name: string) => net.nodes.find((n) => n.name === name);

    // Loops: a closed loop as its outline drawn a little inside, an open path as a broad
    // dotted band along its pipes, each in its colour.
    for (const loop of net.loops) {
      const points = loop.names.map(at).filter((n): n is NetNode => !!n);
      if (points.length < 2) continue;
      const colour = loopColour(loop.row);
      if (loop.closed) {
        const ring = points.slice(0, -1);
        const cx = ring.reduce((s, n) => s + n.x, 0) / ring.length, cy = ring.reduce((s, n) => s + n.y, 0) / ring.length;
        const inset = ring.map((n) => `${cx + (n.x - cx) * 0.82},${cy + (n.y - cy) * 0.82}`).join(' ');
        loopsLayer.append(svg('polygon', { class: 'loop closed', points: inset, fill: colour, stroke: colour, 'data-loop': loop.row }));
        loopsLayer.append(svg('text', { class: 'loop-label', x: cx, y: cy, fill: colour, 'text-anchor': 'middle' }, `管網${loop.row}`));
      } else {
        loopsLayer.append(svg('polyline', { class: 'loop open', points: points.map((n) => `${n.x},${n.y}`).join(' '),
          stroke: colour, 'data-loop': loop.row }));
        const end = points.at(-1)!;
        const label = svg('text', { class: 'loop-label', x: end.x + end.r + 4, y: end.y + end.r + 10, fill: colour },
          `管網${loop.row}（枝線）`);
        loopsLayer.append(label);
        this.openLabels.push({ label, end });
      }
    }

    // Links: Graphviz's spline, or a straight line when an end has been moved.
    const velocities = values ? [...values.links.values()].map((v) => Math.abs(v.velocity)) : [];
    const vMax = Math.max(0.01, ...velocities);
    for (const l of net.links) {
      const a = net.nodes[l.from], b = net.nodes[l.to];
      const moved = this.layout.nodes[a.name] || this.layout.nodes[b.name];
      const d = moved || !l.path ? `M${a.x},${a.y} L${b.x},${b.y}` : l.path;
      const labelAt = moved || !l.path ? [(a.x + b.x) / 2, (a.y + b.y) / 2] : l.labelAt;
      const v = values?.links.get(l.number);
      const path = svg('path', { class: `link${b.missing ? ' missing' : ''}`, d, 'data-row': l.row, 'data-slot': l.slot,
        'data-link': l.number });
      if (v) {
        path.setAttribute('style', `stroke:${scaleColour(Math.abs(v.velocity), 0, vMax, [200, 140, 50, 0])};stroke-width:${
          (2 + 3 * Math.abs(v.velocity) / vMax).toFixed(1)}`);
      }
      const hit = svg('path', { class: 'link-hit', d, 'data-row': l.row, 'data-slot': l.slot, 'data-link': l.number });
      linksLayer.append(path, hit);
      const designed = this.design?.get(`${l.row}/${l.slot}`);
      if (designed) path.classList.add('designed');
      const [first, second] = linkLabel(l, designed?.best ?? v?.diameter);
      const label = svg('text', { class: `link-label${designed ? ' designed' : ''}`, x: labelAt[0], y: labelAt[1],
        'text-anchor': 'middle', 'data-link': l.number });
      label.append(svg('tspan', { x: labelAt[0], dy: '-0.5em' }, first), svg('tspan', { x: labelAt[0], dy: '1.1em' }, second));
      labelsLayer.append(label);
      if (v) this.flowArrow(linksLayer, moved || !l.path ? [[a.x, a.y], [a.x, a.y], [b.x, b.y], [b.x, b.y]] : l.spline, v, a, b);
    }

    // Nodes.
    const heads = values ? [...values.nodes.values()].map((v) => v.effective) : [];
    const hMin = Math.min(0, ...heads), hMax = Math.max(1, ...heads);
    for (const n of net.nodes) {
      const k = net.nodes.indexOf(n);
      const g = svg('g', { class: `node${n.source ? ' source' : ''}${n.missing ? ' missing' : ''}`, 'data-row': n.index,
        'data-node': k, transform: `translate(${n.x},${n.y})` });
      const circle = svg('circle', { r: n.r });
      const v = values?.nodes.get(n.name);
      if (v) {
        circle.setAttribute('style', `fill:${scaleColour(v.effective, hMin, hMax)}`);
        if (v.effective < 0) g.classList.add('negative');
        if (this.minimumHead !== null && v.effective < this.minimumHead) g.classList.add('low');
      }
      g.append(circle, svg('text', {}, n.name));
      if (n.source) g.append(svg('text', { class: 'tag', y: -n.r - 6 }, '水源'));
      if (n.subSource) g.append(svg('text', { class: 'tag', y: n.r + 11 }, '副水源'));
      const device = values?.devices.get(n.name) ?? n.device;
      if (device !== undefined && device !== 0) {
        g.append(svg('text', { class: `device ${device > 0 ? 'pump' : 'valve'}`, x: n.r + 3, y: -n.r + 4 },
          deviceLabel(device)));
      }
      nodesLayer.append(g);
    }
    this.drawLegend(values !== null, hMin, hMax, vMax);
    this.placeOpenLabels();
    this.pick(this.picked);
  }

  private flowArrow(layer: SVGGElement, spline: [number, number][], v: LinkValues, a: NetNode, b: NetNode) {
    // The table's start and end are the walking direction of the lower loop; a negative flow runs back.
    const forward = (v.from === a.name && v.to === b.name) === v.flow >= 0;
    const mid = splineMiddle(spline);
    if (!mid) return;
    const angle = mid.angle + (forward ? 0 : 180);
    layer.append(svg('path', { class: 'flow-arrow', d: 'M7,0 L-5,-5 L-5,5 Z', fill: '#222',
      transform: `translate(${mid.x},${mid.y}) rotate(${angle.toFixed(1)})`, 'data-arrow': forward ? 'forward' : 'back' }));
  }

  private drawLegend(withResults: boolean, hMin: number, hMax: number, vMax: number) {
    if (!withResults) {
      this.legend.innerHTML = '<span class="legend-item"><span class="swatch source"></span>水源</span>' +
        '<span class="legend-item">▲ ブースターポンプ　▼ 減圧弁</span>' +
        '<span class="legend-item"><span class="swatch closed"></span>閉管網</span>' +
        '<span class="legend-item"><span class="swatch open"></span>枝線</span>';
      return;
    }
    const bar = (low: number, high: number, unit: string, hues?: number[]) => {
      const stops = Array.from({ length: 9 }, (_, k) => scaleColour(low + ((high - low) * k) / 8, low, high, hues)).join(',');
      return `<span class="bar" style="background:linear-gradient(to right,${stops})"></span>` +
        `<span>${low.toFixed(1)}〜${high.toFixed(1)} ${unit}</span>`;
    };
    this.legend.innerHTML = `<span class="legend-item">節点 有効水頭 ${bar(hMin, hMax, 'm')}</span>` +
      `<span class="legend-item">管路 流速 ${bar(0, vMax, 'm/s', [200, 140, 50, 0])}</span>` +
      '<span class="legend-item"><span class="swatch low"></span>最低水頭 未満</span>' +
      '<span class="legend-item"><span class="swatch negative"></span>負の水頭</span>' +
      '<span class="legend-item">▶ 流れの向き</span>';
  }

  /** The text of the value under the pointer, for a node or link element. */
  private tipText(target: Element): string | null {
    const net = this.net;
    if (!net) return null;
    const values = this.valuesOfPeriod();
    // As the report rounds them.
    const f = (x: number, digits = 3) => resultText(x, digits);
    const nodeEl = target.closest('.node') as SVGGElement | null;
    if (nodeEl) {
      const n = net.nodes[Number(nodeEl.dataset.node)];
      const v = values?.nodes.get(n.name);
      let text = `節点 ${n.name}${n.source ? '（水源）' : ''}`;
      if (n.device) text += `\n${n.device > 0 ? 'ブースターポンプ' : '減圧弁'} ${n.device} m`;
      if (v) text += `\n動水頭 ${f(v.grade)} m\n地盤高 ${f(v.ground)} m\n有効水頭 ${f(v.effective)} m\n静水圧 ${f(v.staticHead)} m`;
      return text;
    }
    const linkEl = target.closest('[data-link]') as SVGElement | null;
    if (linkEl) {
      const l = net.links[Number(linkEl.dataset.link) - 1];
      const v = values?.links.get(l.number);
      let text = `区間 ${l.number}（${net.nodes[l.from].name} → ${net.nodes[l.to].name}）\n${linkLabel(l).join(' ')}`;
      const designed = this.design?.get(`${l.row}/${l.slot}`);
      if (designed) text += `\n最適口径 ${designed.best} mm（規則の設計 ${designed.rule} mm）`;
      if (v) text += `\n口径 ${v.diameter} mm\n流量 ${f(v.flow)} L/s（${v.from} → ${v.to} を正）\n流速 ${f(v.velocity)} m/s\n` +
        `動水勾配 ${f(v.gradient)} ‰\n損失水頭 ${f(v.loss)} m`;
      return text;
    }
    return null;
  }

  private toModel(event: PointerEvent | WheelEvent): [number, number] {
    const box = this.svgEl.getBoundingClientRect();
    const v = this.view;
    const scale = Math.max(v.w / box.width, v.h / box.height);
    // preserveAspectRatio xMidYMid meet: the view is centred in the element.
    const offsetX = (box.width - v.w / scale) / 2, offsetY = (box.height - v.h / scale) / 2;
    return [v.x + (event.clientX - box.left - offsetX) * scale, v.y + (event.clientY - box.top - offsetY) * scale];
  }

  private panAndZoom() {
    const el = this.svgEl;
    // The element pressed on: with the pointer captured, the release is the svg's.
    let drag: { kind: 'pan' | 'node'; x: number; y: number; node?: NetNode; moved: boolean; start: [number, number];
      target: Element } | null = null;
    el.addEventListener('wheel', (e) => {
      e.preventDefault();
      const [mx, my] = this.toModel(e);
      const k = Math.exp(e.deltaY * 0.0015);
      const v = this.view;
      this.view = { x: mx - (mx - v.x) * k, y: my - (my - v.y) * k, w: v.w * k, h: v.h * k };
      this.applyView();
    }, { passive: false });
    el.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      const nodeEl = (e.target as Element).closest('.node') as SVGGElement | null;
      const [x, y] = this.toModel(e);
      const target = e.target as Element;
      drag = nodeEl && this.net
        ? { kind: 'node', x, y, node: this.net.nodes[Number(nodeEl.dataset.node)], moved: false, start: [e.clientX, e.clientY],
          target }
        : { kind: 'pan', x, y, moved: false, start: [e.clientX, e.clientY], target };
      el.setPointerCapture(e.pointerId);
    });
    el.addEventListener('pointermove', (e) => {
      const text = drag ? null : this.tipText(e.target as Element);
      this.tip.hidden = !text;
      if (text) {
        this.tip.textContent = text;
        const box = this.host.getBoundingClientRect();
        this.tip.style.left = `${e.clientX - box.left + 14}px`;
        this.tip.style.top = `${e.clientY - box.top + 14}px`;
      }
      if (!drag) return;
      if (Math.hypot(e.clientX - drag.start[0], e.clientY - drag.start[1]) > 3) drag.moved = true;
      if (!drag.moved) return;
      const [x, y] = this.toModel(e);
      if (drag.kind === 'pan') {
        this.view.x -= x - drag.x;
        this.view.y -= y - drag.y;
        this.applyView();
      } else if (drag.node) {
        drag.node.x = x;
        drag.node.y = y;
        this.layout.nodes[drag.node.name] = [Math.round(x * 10) / 10, Math.round(y * 10) / 10];
        this.draw();
      }
    });
    el.addEventListener('pointerleave', () => (this.tip.hidden = true));
    el.addEventListener('pointerup', () => {
      const d = drag;
      drag = null;
      if (!d) return;
      if (d.moved) {
        if (d.kind === 'node') this.onLayoutChange(this.layoutPositions);
        return;
      }
      const target = d.target;
      const nodeEl = target.closest('.node') as SVGGElement | null;
      const linkEl = target.closest('[data-link]') as SVGElement | null;
      const loopEl = target.closest('.loop') as SVGElement | null;
      let p: Pick | null = null;
      if (nodeEl && Number(nodeEl.dataset.row) > 0) p = { kind: 'node', row: Number(nodeEl.dataset.row) };
      else if (linkEl) p = { kind: 'link', row: Number(linkEl.dataset.row), slot: Number(linkEl.dataset.slot) };
      else if (loopEl) p = { kind: 'loop', row: Number(loopEl.dataset.loop) };
      if (p) {
        this.pick(p);
        this.onPick(p);
      }
    });
  }

  /** The whole drawing as a standalone SVG file. */
  svgText(): string {
    if (this.stale) this.draw(true);
    const copy = this.svgEl.cloneNode(true) as SVGSVGElement;
    const v = this.net ? this.contentBox() : this.view;
    copy.setAttribute('viewBox', `${v.x} ${v.y} ${v.w} ${v.h}`);
    copy.setAttribute('width', String(Math.round(v.w)));
    copy.setAttribute('height', String(Math.round(v.h)));
    copy.insertBefore(svg('rect', { x: v.x, y: v.y, width: v.w, height: v.h, fill: '#fff' }), copy.firstChild!.nextSibling);
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy);
  }

  /** The drawing as PNG, twice the size of its view. */
  async png(): Promise<Blob> {
    const text = this.svgText();
    const image = new Image();
    const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    try {
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth * 2;
      canvas.height = image.naturalHeight * 2;
      const g = canvas.getContext('2d')!;
      g.fillStyle = '#fff';
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.drawImage(image, 0, 0, canvas.width, canvas.height);
      return await new Promise((resolve, reject) =>
        canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('PNG を作れません'))), 'image/png'));
    } finally {
      URL.revokeObjectURL(url);
    }
  }
}
