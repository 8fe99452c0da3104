// The 最適口径 tab: the least-cost design of the open data file by the core (zef_design in a
// worker of its own), its best cost drawn over the evaluations as it goes, a stop that keeps the
// best design so far, the result as a table and on the schematic, and 反映, which writes the
// designed diameters into the editor as one step of undo.
import type { DesignRun, ZefEngine } from './api';
import { download, downloadName } from './download';
import type { DesignResult } from './protocol';
import type { Workbench } from './workbench';
import { sameBytes } from './workbench';

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const yen = (x: number) => `¥${Math.round(x).toLocaleString('ja-JP')}`;
const SVG = 'http://www.w3.org/2000/svg';

/** The chart of the best cost over the evaluations: a step line, with the axes' ends labelled. */
export function progressChart(points: [number, number | null][], width = 420, height = 150): string {
  const known = points.filter((p): p is [number, number] => p[1] !== null);
  const left = 92, right = 12, top = 10, bottom = 28;
  const frame = `<rect x="${left}" y="${top}" width="${width - left - right}" height="${height - top - bottom}" class="frame"/>`;
  if (!known.length) {
    return `<svg xmlns="${SVG}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}">${frame}` +
      `<text x="${(left + width - right) / 2}" y="${height / 2}" text-anchor="middle">条件を満たす設計を探しています</text></svg>`;
  }
  const xMax = Math.max(1, ...points.map((p) => p[0]));
  const costs = known.map((p) => p[1]);
  let yMin = Math.min(...costs), yMax = Math.max(...costs);
  if (yMax - yMin < 1) [yMin, yMax] = [yMin - 1, yMax + 1];
  const x = (e: number) => left + (e / xMax) * (width - left - right);
  const y = (c: number) => top + (1 - (c - yMin) / (yMax - yMin)) * (height - top - bottom);
  let d = `M${x(known[0][0]).toFixed(1)},${y(known[0][1]).toFixed(1)}`;
  for (let k = 1; k < known.length; ++k) d += ` H${x(known[k][0]).toFixed(1)} V${y(known[k][1]).toFixed(1)}`;
  d += ` H${x(xMax).toFixed(1)}`;
  return `<svg xmlns="${SVG}" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="img" ` +
    `aria-label="最小費用 ${yen(costs.at(-1)!)}（評価 ${xMax} 回）">${frame}<path d="${d}" class="best"/>` +
    `<text x="${left - 4}" y="${top + 9}" text-anchor="end">${yen(yMax)}</text>` +
    `<text x="${left - 4}" y="${height - bottom}" text-anchor="end">${yen(yMin)}</text>` +
    `<text x="${left}" y="${height - 8}">0</text>` +
    `<text x="${width - right}" y="${height - 8}" text-anchor="end">評価 ${xMax.toLocaleString('ja-JP')} 回</text></svg>`;
}

/** The diameter edits of a design: each designed field once, with the least-cost diameter. */
export function designEdits(result: DesignResult) {
  const edits = new Map<string, { section: number; row: number; field: number; text: string }>();
  for (const l of result.links)
    for (const [section, row, field] of l.fields)
      edits.set(`${section}/${row}/${field}`, { section, row, field, text: String(l.bestDiameter) });
  return [...edits.values()];
}

export class DesignPanel {
  private run: DesignRun | null = null;
  private points: [number, number | null][] = [];
  /** The last design, with the data file it was made of. */
  private last: { result: DesignResult; name: string; bytes: Uint8Array; time: string; stopped: boolean } | null = null;
  private drawPending = false;

  constructor(private engine: ZefEngine, private workbench: Workbench) {
    $('design-start').addEventListener('click', () => void this.start());
    $('design-stop').addEventListener('click', () => this.stop());
    $('design-apply').addEventListener('click', () => void this.apply());
    $('design-download-report').addEventListener('click', () => {
      if (this.last) download(this.last.result.report, downloadName(this.last.name, ['設計結果'], 'txt'), 'text/plain;charset=shift_jis');
    });
    $('design-download-data').addEventListener('click', () => {
      if (this.last) download(this.last.result.data, this.designedName(this.last.name), 'application/octet-stream');
    });
    for (const id of ['design-min-head', 'design-max-velocity', 'design-evaluations'])
      $(id).addEventListener('keydown', (e) => { if ((e as KeyboardEvent).key === 'Enter') void this.start(); });
  }

  /** Whether a design is under way. */
  get busy(): boolean {
    return this.run !== null;
  }

  /** The tab shown from the header's button: the minimum head of the schematic when none is given. */
  open() {
    const head = $<HTMLInputElement>('design-min-head');
    const fromSchematic = $<HTMLInputElement>('minimum-head').value.trim();
    if (head.value.trim() === '' && fromSchematic !== '') head.value = fromSchematic;
    head.focus();
  }

  /** After every reading of the open file: 反映 only onto the data the design was made of. */
  documentChanged() {
    this.showState();
  }

  /** A file opened: the design of another file is no longer shown on the schematic. */
  fileOpened() {
    this.showState();
  }

  private onSchematic = false;
  private showOnSchematic(design: Map<string, { rule: number; best: number }> | null) {
    this.onSchematic = design !== null;
    this.workbench.schematic.setDesign(design);
    if (design) $('schematic-note').textContent = '紫の口径は最適口径の設計です（反映すると管路構成に書き込みます）';
  }

  private designedName(name: string) {
    return downloadName(name, ['最適'], name.split('.').pop() === name ? 'DAT' : name.split('.').pop()!);
  }

  private number(id: string, what: string, options: { optional?: boolean; min?: number } = {}): number | null {
    const text = $<HTMLInputElement>(id).value.trim();
    if (text === '' && options.optional) return 0;
    const value = Number(text);
    if (text === '' || !Number.isFinite(value) || value < (options.min ?? 0))
      throw new Error(`${what}には ${options.min ?? 0} 以上の数を入れてください`);
    return value;
  }

  private async start() {
    if (this.run) return;
    const doc = await this.workbench.ready();
    if (!doc) {
      this.status('ファイルを開いてから設計してください', true);
      return;
    }
    let minHead: number, maxVelocity: number, evaluations: number;
    try {
      minHead = this.number('design-min-head', '最低有効水頭')!;
      maxVelocity = this.number('design-max-velocity', '流速の上限', { optional: true })!;
      evaluations = Math.round(this.number('design-evaluations', '評価回数', { min: 100 })!);
    } catch (e) {
      this.status((e as Error).message, true);
      return;
    }
    await doc.problems();  // the edits under way made
    const bytes = doc.bytes(), name = doc.name;
    this.points = [];
    this.drawChart();
    this.setBusy(true);
    this.status(`${name} の最適口径を探しています…`);
    const run = this.engine.design(bytes, {
      name, minHead, maxVelocity, evaluations,
      onProgress: (p) => {
        this.points.push([p.evaluations, p.cost]);
        this.scheduleDraw();
      },
    });
    this.run = run;
    try {
      const result = await run.result;
      this.last = { result, name, bytes, stopped: this.stopAsked, time: new Date().toLocaleTimeString('ja-JP', { hour12: false }) };
      if (result.progress.length) this.points = result.progress;
      this.drawChart();
      this.showResult();
    } catch (e) {
      this.status(`設計できませんでした: ${(e as Error).message}`, true);
    } finally {
      this.run = null;
      this.stopAsked = false;
      this.setBusy(false);
      // Counted on the tab, for scripts that wait for a design to end.
      $('design-pane').dataset.designs = String(++this.designs);
      this.showState();
    }
  }

  private stopAsked = false;
  private designs = 0;
  private stop() {
    if (!this.run) return;
    this.stopAsked = true;
    this.status('止めました。ここまでの最良の設計を計算で確かめています…');
    $<HTMLButtonElement>('design-stop').disabled = true;
    this.run.stop();
  }

  private async apply() {
    const doc = this.workbench.document;
    if (!this.last || !doc || !this.applicable()) return;
    try {
      await doc.setFields(designEdits(this.last.result));
      this.showOnSchematic(null);
      this.status('最適口径を管路構成に反映しました（元に戻すで取り消せます）。計算開始で計算書を確かめてください');
    } catch (e) {
      this.status(`反映できません: ${(e as Error).message}`, true);
    }
  }

  /** Whether the design can be written into the open file: a design of that file as it stands. */
  private applicable(): boolean {
    const doc = this.workbench.document;
    return !!this.last && this.last.result.status === 0 && !!doc && doc.name === this.last.name &&
      sameBytes(doc.bytes(), this.last.bytes);
  }

  private setBusy(busy: boolean) {
    $<HTMLButtonElement>('design-start').disabled = busy;
    $<HTMLButtonElement>('design-stop').disabled = !busy;
    for (const id of ['design-min-head', 'design-max-velocity', 'design-evaluations'])
      $<HTMLInputElement>(id).disabled = busy;
    document.body.classList.toggle('designing', busy);
  }

  private status(text: string, error = false) {
    const e = $('design-status');
    e.textContent = text;
    e.classList.toggle('error', error);
  }

  private scheduleDraw() {
    if (this.drawPending) return;
    this.drawPending = true;
    requestAnimationFrame(() => {
      this.drawPending = false;
      this.drawChart();
    });
  }

  private drawChart() {
    $('design-chart').innerHTML = progressChart(this.points);
    const last = this.points.at(-1);
    // The search's cost is that of the designed links only; the totals beside it are the
    // whole project's 概算工事費.
    $('design-progress').textContent = last
      ? `評価 ${last[0].toLocaleString('ja-JP')} 回　設計する管路の最小費用 ${last[1] === null ? '—' : yen(last[1])}` : '';
  }

  private showState() {
    const doc = this.workbench.document;
    const last = this.last;
    // The design stays on the schematic only while the open file is the one it was made of.
    if (this.onSchematic && !this.applicable()) this.showOnSchematic(null);
    $<HTMLButtonElement>('design-apply').disabled = !this.applicable();
    const info = $('design-info');
    if (!last) {
      info.textContent = '';
      return;
    }
    const changed = !doc || doc.name !== last.name || !sameBytes(doc.bytes(), last.bytes);
    info.textContent = `${last.name}（${last.time} の設計）${changed ? '　設計の後にデータが変わりました（反映するにはもう一度設計してください）' : ''}`;
    info.classList.toggle('stale', changed);
  }

  private showResult() {
    const { result, name, stopped } = this.last!;
    const table = $('design-table');
    if (result.status !== 0) {
      table.replaceChildren();
      $('design-summary').textContent = '';
      this.status(result.cause, true);
      this.showOnSchematic(null);
      return;
    }
    const saving = result.ruleCost - result.bestCost;
    $('design-summary').innerHTML = '';
    const rows: [string, string][] = [
      ['規則による設計の概算工事費', yen(result.ruleCost)],
      ['最小費用の設計の概算工事費', yen(result.bestCost)],
      ['節減額', `${yen(saving)}（${result.ruleCost > 0 ? ((100 * saving) / result.ruleCost).toFixed(1) : '0.0'} %）`],
      ['水理計算の回数', `${result.evaluations.toLocaleString('ja-JP')} 回${stopped ? '（途中で停止：その時点の最良の設計）' : ''}`],
    ];
    if (result.repairs) rows.push(['計算で確かめて太くした管路', `${result.repairs} 本`]);
    const dl = document.createElement('dl');
    for (const [k, v] of rows) dl.append(Object.assign(document.createElement('dt'), { textContent: k }),
      Object.assign(document.createElement('dd'), { textContent: v }));
    $('design-summary').append(dl);

    const head = ['管路', '行', '規則の口径 (mm)', '最適口径 (mm)', '規則の工事費', '最適の工事費'];
    const t = document.createElement('table');
    t.className = 'results design-links';
    t.createTHead().insertRow().append(...head.map((h) => Object.assign(document.createElement('th'), { textContent: h, scope: 'col' })));
    const body = t.createTBody();
    for (const l of result.links) {
      const tr = body.insertRow();
      if (l.bestDiameter !== l.ruleDiameter) tr.className = l.bestDiameter < l.ruleDiameter ? 'smaller' : 'larger';
      for (const [k, v] of [`${l.from} → ${l.to}`, String(l.line), String(l.ruleDiameter), String(l.bestDiameter),
        yen(l.ruleCost), yen(l.bestCost)].entries()) {
        const td = tr.insertCell();
        td.textContent = v;
        if (k >= 1) td.className = 'num';
      }
    }
    table.replaceChildren(t);
    $<HTMLButtonElement>('design-download-data').textContent = `${this.designedName(name)} を保存`;
    $<HTMLButtonElement>('design-download-report').disabled = false;
    $<HTMLButtonElement>('design-download-data').disabled = false;
    this.status(stopped ? '止めた時点の最良の設計を計算で確かめました' : '設計しました。管路網図に最適口径を示しています');
    // On the schematic: each designed link's least-cost diameter (by its row and slot).
    const shown = new Map<string, { rule: number; best: number }>();
    for (const l of result.links)
      for (const [, row, field] of l.fields) shown.set(`${row}/${field - 4}`, { rule: l.ruleDiameter, best: l.bestDiameter });
    this.showOnSchematic(this.applicable() ? shown : null);
  }
}
