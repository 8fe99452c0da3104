// The workbench tab: the open data file in the editor beside its network schematic, the
// checker's findings under the editor, saving the file (in place where the browser can) and
// the layout file of the schematic. Selecting a row in the editor selects its node or link in
// the schematic, and the other way round.
import './workbench.css';
import type { ZefEngine } from './api';
import { Core } from './core';
import { download } from './download';
import { ZefDocument } from './document';
import { Editor, type Place } from './editor';
import type { RunResult } from './protocol';
import { layoutFileName, parseLayout, type Layout } from './layout-file';
import { Schematic, type Pick } from './schematic';

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;

interface FileHandle {
  name: string;
  createWritable?: () => Promise<{ write(data: Uint8Array): Promise<void>; close(): Promise<void> }>;
}
interface SavePickerWindow {
  showSaveFilePicker?: (options: object) => Promise<FileHandle>;
}

export { layoutFileName };

/** A short fingerprint of a file's contents: FNV-1a of its bytes, and its length. */
export function fingerprint(bytes: Uint8Array): string {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193);
  return `${(h >>> 0).toString(16)}-${bytes.length}`;
}

/** Where the browser keeps the dragged positions of a data file: by its name and contents. */
const storedLayoutKey = (name: string, bytes: Uint8Array) => `zef.layout:${name}:${fingerprint(bytes)}`;

/** The positions kept for the file, or null (none, or no storage in this browser). */
function storedLayout(key: string): Layout | null {
  try {
    const text = localStorage.getItem(key);
    return text ? parseLayout(text) : null;
  } catch {
    return null;
  }
}

function storeLayout(key: string, layout: Layout) {
  try {
    if (Object.keys(layout.nodes).length) localStorage.setItem(key, JSON.stringify({ zefLayout: 1, nodes: layout.nodes }));
    else localStorage.removeItem(key);
  } catch {
    // Without storage the positions last as long as the page; the layout file keeps them.
  }
}

/** A cell of the editor as a node, link or loop of the schematic. */
export function pickOf(doc: ZefDocument, p: Place): Pick | null {
  const nodeRow = (name: string | undefined) => {
    const row = doc.rows(doc.S.topology).find((r) => doc.field(doc.S.topology, r, 1)?.text === name);
    return row !== undefined && row <= doc.nodeCount() ? row : undefined;
  };
  if (p.section === doc.S.topology && p.row <= doc.nodeCount()) {
    const slot = p.field >= 2 && p.field <= 13 ? ((p.field - 2) % 3) + 1 : 0;
    if (slot && doc.value(doc.S.topology, p.row, 4 + slot) > 0) return { kind: 'link', row: p.row, slot };
    return { kind: 'node', row: p.row };
  }
  if ([doc.S.nodeAreas, doc.S.nodeFlows, doc.S.miscUnits].includes(p.section) && p.row <= doc.nodeCount())
    return { kind: 'node', row: p.row };
  if (p.section === doc.S.loops) return { kind: 'loop', row: p.row };
  if (p.section === doc.S.pressureNodes || p.section === doc.S.subSources) {
    const row = nodeRow(doc.field(p.section, p.row, 1)?.text);
    return row ? { kind: 'node', row } : null;
  }
  return null;
}

/** A node, link or loop of the schematic as its cell in the editor: the node's name, the
 *  link's diameter, the loop's first name. */
export function placeOf(doc: ZefDocument, p: Pick): Place {
  if (p.kind === 'node') return { section: doc.S.topology, row: p.row, field: 1 };
  if (p.kind === 'link') return { section: doc.S.topology, row: p.row, field: 4 + p.slot };
  return { section: doc.S.loops, row: p.row, field: 1 };
}

export class Workbench {
  readonly core: Core;
  readonly editor: Editor;
  readonly schematic: Schematic;
  private doc: ZefDocument | null = null;
  private handle: FileHandle | null = null;
  private shape = '';
  private run: { result: RunResult; bytes: Uint8Array } | null = null;
  private opening: Promise<ZefDocument> | null = null;
  /** The file's bytes as last opened or saved. */
  private savedBytes: Uint8Array = new Uint8Array();

  constructor(engine: ZefEngine) {
    this.core = new Core(engine);
    this.editor = new Editor($('editor'), $('problems'), $<HTMLSelectElement>('section-jump'));
    this.schematic = new Schematic($('schematic'), $('schematic-legend'), $('schematic-tip'));
    this.editor.onSelect = (place) => {
      if (this.doc) this.schematic.pick(pickOf(this.doc, place));
    };
    this.editor.onError = (message) => this.status(message, true);
    this.schematic.onPick = (pick) => { if (this.doc) this.editor.select(placeOf(this.doc, pick)); };
    this.schematic.onLayoutChange = (layout) => {
      this.keepLayout(layout);
      this.status('節点の配置をこのブラウザに記憶しました');
    };

    $('wb-undo').addEventListener('click', () => void this.doc?.undo());
    $('wb-redo').addEventListener('click', () => void this.doc?.redo());
    $('wb-save').addEventListener('click', () => void this.save());
    $('schematic-fit').addEventListener('click', () => this.schematic.fit());
    $('schematic-svg-download').addEventListener('click', () =>
      download(this.schematic.svgText(), `${this.name}.svg`, 'image/svg+xml'));
    $('schematic-png-download').addEventListener('click', async () =>
      download(await this.schematic.png(), `${this.name}.png`, 'image/png'));
    $('schematic-print').addEventListener('click', () => this.print());
    $('layout-save').addEventListener('click', () => void this.saveLayout());
    $('layout-reset').addEventListener('click', () => {
      this.schematic.setLayout({ nodes: {} });
      this.keepLayout({ nodes: {} });
      if (this.doc) void this.schematic.show(this.doc, { nodes: {} });
    });
    $<HTMLInputElement>('layout-input').addEventListener('change', async (event) => {
      const file = (event.target as HTMLInputElement).files?.[0];
      if (file) await this.loadLayout(await file.text());
    });
    $('schematic-period').addEventListener('change', () =>
      void this.schematic.setPeriod(Number($<HTMLSelectElement>('schematic-period').value)));
    $('minimum-head').addEventListener('input', () => {
      const text = $<HTMLInputElement>('minimum-head').value.trim();
      this.schematic.setMinimumHead(text === '' || !Number.isFinite(Number(text)) ? null : Number(text));
    });
    document.addEventListener('keydown', (e) => {
      if (!$('workbench-pane').classList.contains('active') || !(e.ctrlKey || e.metaKey)) return;
      // In a box of its own (a new row's name, the minimum head) the keys keep their own meaning.
      const target = e.target as HTMLElement;
      if (target instanceof HTMLInputElement && !target.classList.contains('cell')) return;
      if (e.key === 'z' && !e.shiftKey) {
        e.preventDefault();
        void this.doc?.undo();
      } else if (e.key === 'y' || (e.key === 'z' && e.shiftKey) || e.key === 'Z') {
        e.preventDefault();
        void this.doc?.redo();
      } else if (e.key === 's') {
        e.preventDefault();
        void this.save();
      }
    });
  }

  get document(): ZefDocument | null {
    return this.doc;
  }
  /** Called after every reading of the open file (opened, edited, undone). */
  onDocumentChange: () => void = () => {};
  /** Whether the open file has edits that are not saved. */
  get dirty(): boolean {
    return !!this.doc && !sameBytes(this.doc.bytes(), this.savedBytes);
  }
  get name(): string {
    return this.doc?.name ?? 'RAV.DAT';
  }
  /** The bytes of the open file as they stand (with the edits), or null before a file is open. */
  currentBytes(): Uint8Array | null {
    return this.doc?.bytes() ?? null;
  }
  /** Resolves when the file being opened is open. */
  ready(): Promise<ZefDocument | null> {
    return this.opening ?? Promise.resolve(this.doc);
  }

  /** Opens a data file: its bytes, its name, the handle to save it in place, its layout file. */
  open(bytes: Uint8Array, name: string, options: { handle?: FileHandle | null; layout?: string | null } = {}) {
    this.opening = (async () => {
      const doc = await ZefDocument.open(this.core, bytes, name);
      this.doc = doc;
      this.savedBytes = doc.bytes();
      this.handle = options.handle ?? null;
      this.shape = '';
      this.run = null;
      this.schematic.net = null;
      this.schematic.pick(null);
      // Positions from the layout file chosen with it, or else those this browser kept for it.
      // A layout file that is not one is refused, with its cause; the file opens as without it.
      let layout: Layout = storedLayout(storedLayoutKey(name, bytes)) ?? { nodes: {} };
      let refused = '';
      if (options.layout) {
        try {
          layout = parseLayout(options.layout);
        } catch (e) {
          refused = `${layoutFileName(name)} を読めません: ${(e as Error).message}`;
        }
      }
      this.schematic.setLayout(layout);
      void this.schematic.setResults([]);
      this.fillPeriods();
      doc.onChange(() => {
        if (this.doc === doc) void this.changed();
      });
      // The editor drawn while the schematic is laid out (in a worker): shown before it.
      this.editor.open(doc);
      await this.changed();
      this.status(`${name} を開きました（${doc.encoding === 'cp932' ? 'Shift_JIS' : 'UTF-8'}${
        Object.keys(layout.nodes).length && !refused ? `、${layoutFileName(name)} の配置` : ''}）${refused ? `。${refused}` : ''}`,
      refused !== '');
      return doc;
    })();
    return this.opening;
  }

  /** The tab of the workbench chosen (true) or left: the schematic is drawn only when shown. */
  setShown(shown: boolean) {
    this.schematic.setShown(shown);
  }

  /** After a run of `bytes`: the schematic takes the values of its periods; resolved when the
   *  period it shows has come from the module. */
  showResults(result: RunResult, bytes: Uint8Array): Promise<void> {
    this.run = { result, bytes };
    this.fillPeriods();
    const shown = this.schematic.setResults(result.periods, Number($<HTMLSelectElement>('schematic-period').value) || undefined);
    this.noteStale();
    return shown;
  }

  private fillPeriods() {
    const select = $<HTMLSelectElement>('schematic-period');
    const periods = this.run?.result.periods ?? [];
    select.replaceChildren(...periods.map((p) => new Option(`${p.period}: ${p.name}`, String(p.period))));
    select.disabled = periods.length === 0;
    $<HTMLInputElement>('minimum-head').disabled = periods.length === 0;
  }

  private noteStale() {
    const stale = !!this.run && !!this.doc && !sameBytes(this.run.bytes, this.doc.bytes());
    $('schematic-note').textContent = !this.run ? '計算すると水頭と流速で色分けします'
      : stale ? '計算の後にデータを変えました（色は前の計算の値です）' : '';
  }

  private showFile() {
    const doc = this.doc!;
    $('wb-file').textContent = `${doc.name}（${doc.encoding === 'cp932' ? 'Shift_JIS' : 'UTF-8'}${
      this.dirty ? '、変更あり' : ''}）`;
  }

  /** The dragged positions, kept in the browser for the file as last opened or saved. */
  private keepLayout(layout: Layout) {
    if (this.doc) storeLayout(storedLayoutKey(this.doc.name, this.savedBytes), layout);
  }

  /** The file's bytes saved: nothing left unsaved, and the positions kept for the new contents. */
  private saved(bytes: Uint8Array) {
    this.savedBytes = bytes;
    this.keepLayout(this.schematic.layoutPositions);
    this.showFile();
  }

  private async changed() {
    const doc = this.doc!;
    $<HTMLButtonElement>('wb-undo').disabled = !doc.canUndo;
    $<HTMLButtonElement>('wb-redo').disabled = !doc.canRedo;
    this.showFile();
    this.onDocumentChange();
    this.noteStale();
    // The schematic is laid out anew only when what it draws has changed.
    const drawn = doc.fieldMap.fields.filter((f) => [doc.S.topology, doc.S.loops, doc.S.pressureNodes, doc.S.subSources].includes(f.section as 19))
      .map((f) => `${f.section}/${f.row}/${f.field}=${f.text}`).join('\n');
    if (drawn === this.shape) return;
    this.shape = drawn;
    try {
      await this.schematic.show(doc);
    } catch (e) {
      this.status(`管路網図を描けません: ${(e as Error).message}`, true);
    }
    const place = this.editor.selection;
    if (place) this.schematic.pick(pickOf(doc, place));
  }

  status(text: string, error = false) {
    const e = $('wb-status');
    e.textContent = text;
    e.classList.toggle('error', error);
  }

  /** Saves the file in place where the browser can (it was opened with a handle), otherwise
   *  downloads it under its name; the bytes are the file's own, in its encoding. */
  async save() {
    const doc = this.doc;
    if (!doc) return;
    const bytes = doc.bytes();
    if (this.handle?.createWritable) {
      try {
        const writable = await this.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        this.saved(bytes);
        this.status(`${doc.name} に保存しました`);
        return;
      } catch (e) {
        this.status(`${doc.name} に上書きできません（${(e as Error).message}）。ダウンロードします`, true);
      }
    }
    download(bytes, doc.name, 'application/octet-stream');
    this.saved(bytes);
    this.status(`${doc.name} をダウンロードとして保存しました`);
  }

  async saveLayout() {
    const name = layoutFileName(this.name);
    const text = JSON.stringify({ zefLayout: 1, dataFile: this.name, nodes: this.schematic.layoutPositions.nodes }, null, 1);
    const picker = (window as SavePickerWindow).showSaveFilePicker;
    if (picker) {
      try {
        const handle = await picker({ suggestedName: name, types: [{ description: '配置', accept: { 'application/json': ['.json'] } }] });
        const writable = await handle.createWritable!();
        await writable.write(new TextEncoder().encode(text));
        await writable.close();
        this.status(`${handle.name} に保存しました`);
        return;
      } catch (e) {
        if ((e as Error).name === 'AbortError') return;
      }
    }
    download(text, name, 'application/json');
  }

  async loadLayout(text: string) {
    try {
      const layout = parseLayout(text);
      if (this.doc) await this.schematic.show(this.doc, layout);
      this.status(`配置を読みました（${Object.keys(layout.nodes).length} 節点）`);
    } catch (e) {
      this.status(`配置ファイルを読めません: ${(e as Error).message}`, true);
    }
  }

  private print() {
    const area = $('schematic-print-area');
    area.innerHTML = this.schematic.svgText().replace(/^<\?xml[^>]*>\s*/, '');
    document.body.classList.add('printing-schematic');
    const done = () => {
      document.body.classList.remove('printing-schematic');
      area.replaceChildren();
      window.removeEventListener('afterprint', done);
    };
    window.addEventListener('afterprint', done);
    window.print();
  }
}

export function sameBytes(a: Uint8Array, b: Uint8Array) {
  return a.length === b.length && a.every((x, k) => x === b[k]);
}
