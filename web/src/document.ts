// A data file open for editing: its bytes, the field map the core's readers give for them, and
// the checker's findings. An edit changes bytes only: a field's bytes are replaced by the new
// text in the file's code page, rows are whole lines inserted or removed in the file's own line
// ends, and the counts that the file holds elsewhere are fields edited the same way. After every
// edit the core reads the file anew. Every edit can be undone and redone.
import type { Core, CountKey, FieldMap, FieldRecord, Finding, FindingsNotice, SectionKey, SectionRecord } from './core';

/** The sections of one row per node, in topology order: a node added, removed or moved in one
 *  of them is added, removed or moved in all that the file has. */
const nodeSectionKeys = ['topology', 'nodeAreas', 'nodeFlows', 'miscUnits'] as const;

/** The comment line of a section the editor writes anew. */
const newSectionComment: Partial<Record<SectionKey, string>> = {
  subSources: '副水源（節点名、普通期から順に期別の流量 L/s）',
  miscCategories: '雑給水の種類と原単位（L/日）',
  miscUnits: '節点別の雑給水の数（節点の順）',
  pressureNodes: '加減圧節点（正＝ブースターポンプ　負＝減圧弁　m）',
};

export interface Splice {
  start: number;
  end: number;
  bytes: Uint8Array;
}
interface Span {
  start: number;
  end: number;
}
interface UndoStep {
  bytes: Uint8Array;
  mergeKey?: string;
  time: number;
}

const CR = 0x0d, LF = 0x0a;
const isBlank = (b: number) => b === 0x20 || b === 0x09;
const isEol = (b: number) => b === CR || b === LF;
const latin = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** A value as a field of a new row: quoted when it holds a comma or blanks at its ends. */
export function cell(text: string): string {
  if (/["\r\n]/.test(text)) throw new EditError('欄に二重引用符（"）と改行は書けません');
  return text.includes(',') || /^[ \t]|[ \t]$/.test(text) ? `"${text}"` : text;
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The bytes with the splices made (they must not overlap). */
export function spliced(data: Uint8Array, splices: Splice[]): Uint8Array {
  const order = [...splices].sort((a, b) => a.start - b.start || a.end - b.end);
  const parts: Uint8Array[] = [];
  let at = 0;
  for (const s of order) {
    if (s.start < at) throw new Error('重なる編集です');
    parts.push(data.subarray(at, s.start), s.bytes);
    at = s.end;
  }
  parts.push(data.subarray(at));
  return concat(parts);
}

/** The fields by section and row, rows in order and each row's fields in field order. */
function rowIndexOf(fields: FieldRecord[]): Map<number, Map<number, FieldRecord[]>> {
  const bySection = new Map<number, Map<number, FieldRecord[]>>();
  for (const f of fields) {
    let rows = bySection.get(f.section);
    if (!rows) bySection.set(f.section, (rows = new Map()));
    let row = rows.get(f.row);
    if (!row) rows.set(f.row, (row = []));
    row.push(f);
  }
  const index = new Map<number, Map<number, FieldRecord[]>>();
  for (const [section, rows] of bySection) {
    for (const row of rows.values()) row.sort((a, b) => a.field - b.field);
    index.set(section, new Map([...rows].sort((a, b) => a[0] - b[0])));
  }
  return index;
}

/** Thrown when an edit cannot be made; the message says why, in Japanese. */
export class EditError extends Error {}

export class ZefDocument {
  private data: Uint8Array;
  private map: FieldMap = { encoding: 'utf-8', byteOrderMark: false, layout: { sections: {}, counts: {} }, sections: [], fields: [] };
  private found: Finding[] = [];
  private foundSummary = '';
  private foundNotice: FindingsNotice | null = null;
  private index = new Map<string, FieldRecord>();
  /** The fields by section and row: the rows in order, each row's fields in field order. */
  private rowIndex = new Map<number, Map<number, FieldRecord[]>>();
  private nodes: number | undefined;
  private undoSteps: UndoStep[] = [];
  private redoSteps: Uint8Array[] = [];
  private queue: Promise<unknown> = Promise.resolve();
  private listeners: Array<() => void> = [];

  private constructor(private core: Core, bytes: Uint8Array, public name: string) {
    this.data = bytes.slice();
  }

  /** Opens the bytes as a data file named `name`: reads its field map and checks it. */
  static async open(core: Core, bytes: Uint8Array, name = 'RAV.DAT'): Promise<ZefDocument> {
    const doc = new ZefDocument(core, bytes, name);
    await doc.refresh();
    return doc;
  }

  // --- What the document holds. ---

  /** The file as it would be saved. */
  bytes(): Uint8Array {
    return this.data.slice();
  }
  get encoding() {
    return this.map.encoding;
  }
  get fieldMap(): FieldMap {
    return this.map;
  }
  /** The checker's findings of the bytes as they are now (after the edits begun so far). */
  problems(): Promise<Finding[]> {
    return this.queue.then(() => this.found.slice());
  }
  /** The findings of the last reading, without waiting for edits under way. */
  get findings(): Finding[] {
    return this.found;
  }
  /** The checker's summary of them: "エラー 1 件、警告 2 件", or "問題はありません". */
  get summary(): string {
    return this.foundSummary;
  }
  /** The message that shows the findings to the user; null without any. */
  get notice(): FindingsNotice | null {
    return this.foundNotice;
  }
  get canUndo() {
    return this.undoSteps.length > 0;
  }
  get canRedo() {
    return this.redoSteps.length > 0;
  }
  /** Called after every reading (an edit, an undo, a redo). */
  onChange(listener: () => void) {
    this.listeners.push(listener);
  }

  /** Section numbers by name, as the core's readers number them. */
  get S(): Record<SectionKey, number> {
    return this.map.layout.sections as Record<SectionKey, number>;
  }
  /** A parameter field that counts rows or columns: [section, row, field]. */
  countField(key: CountKey): [number, number, number] {
    const [s, r, f] = this.map.layout.counts[key] ?? [0, 0, 0];
    return [s, r, f];
  }
  /** The value of a count field (0 where the file lacks it). */
  count(key: CountKey): number {
    return this.value(...this.countField(key));
  }
  /** The count field that holds the number of rows of a section, if one does. */
  private rowCountField(section: number): [number, number, number] | undefined {
    const c = Object.values(this.map.layout.counts).find((c) => c && c[3] === section);
    return c ? [c[0], c[1], c[2]] : undefined;
  }
  /** The name of a section number. */
  keyOf(section: number): SectionKey | undefined {
    return (Object.keys(this.S) as SectionKey[]).find((k) => this.S[k] === section);
  }
  /** The sections of one row per node, in topology order. */
  nodeSections(): number[] {
    return nodeSectionKeys.map((k) => this.S[k]);
  }

  field(section: number, row: number, field: number): FieldRecord | undefined {
    return this.index.get(`${section}/${row}/${field}`);
  }
  section(section: number): SectionRecord | undefined {
    return this.map.sections.find((s) => s.section === section);
  }
  /** The fields of a row, in field order. */
  rowFields(section: number, row: number): FieldRecord[] {
    return this.rowIndex.get(section)?.get(row)?.slice() ?? [];
  }
  /** The row numbers of a section that the readers read. */
  rows(section: number): number[] {
    return [...(this.rowIndex.get(section)?.keys() ?? [])];
  }
  /** The number of nodes: the topology's rows before its end record "E". */
  nodeCount(): number {
    return (this.nodes ??= this.rows(this.S.topology).filter((r) => this.field(this.S.topology, r, 1)?.text !== 'E').length);
  }
  /** A number the readers read (a count of the control or general parameters), 0 when absent. */
  value(section: number, row: number, field: number): number {
    return this.field(section, row, field)?.value ?? 0;
  }

  // --- Edits. Each waits for the ones before it; the promise settles when the file is read anew. ---

  /** Replaces the text of one field. `merge` joins consecutive edits of one field (typing) into
   *  one step of undo. */
  set(section: number, row: number, field: number, text: string, options: { merge?: boolean } = {}): Promise<void> {
    return this.enqueue(async () => {
      const f = this.field(section, row, field);
      if (!f) throw new EditError(`セクション ${section} の ${row} 行目 ${field} 欄はありません`);
      // The same text again (Enter, then the change event of the same cell) is no edit.
      if (f.text === text) return;
      const bytes = await this.fieldBytes(f, text);
      const key = options.merge ? `${section}/${row}/${field}` : undefined;
      await this.change([{ start: f.begin, end: f.end, bytes }], key);
    });
  }

  /** Replaces the texts of several fields as one step of undo (a design's diameters). */
  setFields(edits: { section: number; row: number; field: number; text: string }[]): Promise<void> {
    return this.enqueue(async () => {
      const splices: Splice[] = [];
      for (const { section, row, field, text } of edits) {
        const f = this.field(section, row, field);
        if (!f) throw new EditError(`セクション ${section} の ${row} 行目 ${field} 欄はありません`);
        splices.push({ start: f.begin, end: f.end, bytes: await this.fieldBytes(f, text) });
      }
      if (splices.length) await this.change(splices);
    });
  }

  undo(): Promise<boolean> {
    return this.enqueue(async () => {
      const step = this.undoSteps.pop();
      if (!step) return false;
      this.redoSteps.push(this.data);
      this.data = step.bytes;
      await this.refresh();
      return true;
    });
  }

  redo(): Promise<boolean> {
    return this.enqueue(async () => {
      const bytes = this.redoSteps.pop();
      if (!bytes) return false;
      this.undoSteps.push({ bytes: this.data, time: 0 });
      this.data = bytes;
      await this.refresh();
      return true;
    });
  }

  /** Replaces the names of a loop (its fields before the entry that ends it) by `names`,
   *  written one after the other with commas. */
  setLoop(row: number, names: string[]): Promise<void> {
    return this.enqueue(async () => {
      const kept = names.map((n) => n.trim()).filter((n) => n !== '');
      if (kept.length < 2) throw new EditError('管網には節点名を二つ以上入れてください');
      const fields = this.rowFields(this.S.loops, row).slice(0, -1);
      if (!fields.length) throw new EditError(`管網 ${row} はありません`);
      const bytes = await this.encode(kept.map(cell).join(','));
      await this.change([{ start: fields[0].begin, end: fields.at(-1)!.end, bytes }]);
    });
  }

  /** Adds a row after row `after` (0: before the first). `values` are its first fields (for the
   *  loop list, the loop's node names); the rest are empty or 0. A node added to one section of
   *  nodes is added to all of them; a count that the file holds follows. */
  addRow(section: number, after: number, values: string[] = []): Promise<void> {
    return this.enqueue(async () => {
      if (this.nodeSections().includes(section)) return this.change(await this.addNode(after, values));
      if (section === this.S.loops) return this.change(await this.addLoop(after, values));
      if (this.rowCountField(section)) return this.change(await this.addCounted(section, after, values));
      throw new EditError(`${this.sectionName(section)}には行を加えられません`);
    });
  }

  removeRow(section: number, row: number): Promise<void> {
    return this.enqueue(async () => {
      if (this.nodeSections().includes(section)) {
        if (row < 1 || row > this.nodeCount()) throw new EditError(`${row} 番目の節点はありません`);
        const splices = this.nodeSections().filter((s) => this.rowFields(s, row).length > 0)
          .map((s) => ({ ...this.rowSpan(s, row), bytes: new Uint8Array() }));
        return this.change(splices);
      }
      if (section === this.S.loops) return this.change(this.removeLoop(row));
      if (this.rowCountField(section)) return this.change(await this.removeCounted(section, row));
      throw new EditError(`${this.sectionName(section)}の行は除けません`);
    });
  }

  /** Moves a row one place up (delta -1) or down (delta 1). */
  moveRow(section: number, row: number, delta: -1 | 1): Promise<void> {
    return this.enqueue(async () => {
      const other = row + delta;
      const [a, b] = delta < 0 ? [other, row] : [row, other];
      if (this.nodeSections().includes(section)) {
        const n = this.nodeCount();
        if (a < 1 || b > n) throw new EditError('これ以上動かせません');
        return this.change(this.nodeSections().filter((s) => this.rowFields(s, b).length > 0)
          .map((s) => this.swapRows(this.rowSpan(s, a), this.rowSpan(s, b))));
      }
      if (section === this.S.loops) {
        if (a < 1 || b > this.loopCount()) throw new EditError('これ以上動かせません');
        return this.change([this.swapRows(this.loopNamesSpan(a), this.loopNamesSpan(b))]);
      }
      if (this.rowCountField(section)) {
        if (a < 1 || b > this.rows(section).length) throw new EditError('これ以上動かせません');
        const splices = [this.swapRows(this.rowSpan(section, a), this.rowSpan(section, b))];
        // The units of the two categories change places in every node's row.
        if (section === this.S.miscCategories)
          for (const r of this.rows(this.S.miscUnits)) {
            const x = this.field(this.S.miscUnits, r, 1 + a), y = this.field(this.S.miscUnits, r, 1 + b);
            if (!x || !y) continue;
            splices.push({ start: x.begin, end: x.end, bytes: this.data.slice(y.begin, y.end) },
                         { start: y.begin, end: y.end, bytes: this.data.slice(x.begin, x.end) });
          }
        return this.change(splices);
      }
      throw new EditError(`${this.sectionName(section)}の行は動かせません`);
    });
  }

  // --- Inside. ---

  private enqueue<T>(work: () => Promise<T>): Promise<T> {
    const next = this.queue.then(work);
    this.queue = next.catch(() => undefined);
    return next;
  }

  private async refresh() {
    const { map, findings, summary, notice } = await this.core.read(this.data, this.name);
    this.map = map;
    this.found = findings;
    this.foundSummary = summary;
    this.foundNotice = notice;
    this.index = new Map(map.fields.map((f) => [`${f.section}/${f.row}/${f.field}`, f]));
    this.rowIndex = rowIndexOf(map.fields);
    this.nodes = undefined;
    for (const listener of this.listeners) listener();
  }

  private async change(splices: Splice[], mergeKey?: string) {
    const now = Date.now();
    const last = this.undoSteps.at(-1);
    const merged = mergeKey !== undefined && last?.mergeKey === mergeKey && now - last.time < 3000 && !this.redoSteps.length;
    if (merged) last!.time = now;
    else this.undoSteps.push({ bytes: this.data, mergeKey, time: now });
    this.redoSteps = [];
    this.data = spliced(this.data, splices);
    await this.refresh();
  }

  private sectionName(section: number): string {
    return this.section(section)?.name ?? `セクション ${section}`;
  }

  private encode(text: string): Promise<Uint8Array> {
    return this.core.encode(text, this.map.encoding);
  }

  /** The bytes that stand for a field's new text: quoted when the text would otherwise not read
   *  back as one field with this text. */
  private async fieldBytes(f: FieldRecord, text: string): Promise<Uint8Array> {
    if (/["\r\n]/.test(text)) throw new EditError('欄に二重引用符（"）と改行は書けません');
    const quote = f.quoted || text.includes(',') || /^[ \t]|[ \t]$/.test(text) ||
      (f.slot !== 'text' && /[ \t]/.test(text));
    return this.encode(quote ? `"${text}"` : text);
  }

  private lineStart(pos: number): number {
    while (pos > 0 && !isEol(this.data[pos - 1])) --pos;
    return pos;
  }

  /** The line end of the line that holds `pos`: where it begins and the position after it. */
  private lineEnd(pos: number): { at: number; next: number } {
    while (pos < this.data.length && !isEol(this.data[pos])) ++pos;
    if (pos >= this.data.length) return { at: pos, next: pos };
    const crlf = this.data[pos] === CR && this.data[pos + 1] === LF;
    return { at: pos, next: pos + (crlf ? 2 : 1) };
  }

  /** The file's line end near a position: of the line before it, else of the first line. */
  private eolNear(pos: number): Uint8Array {
    for (const at of [this.lineEnd(this.lineStart(Math.max(0, pos - 1))), this.lineEnd(0)])
      if (at.next > at.at) return this.data.slice(at.at, at.next);
    return latin('\r\n');
  }

  /** The whole lines from the one of `first` to the one of `last` (line end included); fails
   *  when other fields share them. */
  private wholeLines(first: number, last: number, what: string): Span {
    const start = this.lineStart(first);
    for (let p = start; p < first; ++p)
      if (!isBlank(this.data[p])) throw this.notWholeLines(what);
    let p = last;
    while (p < this.data.length && isBlank(this.data[p])) ++p;
    if (p < this.data.length && !isEol(this.data[p])) throw this.notWholeLines(what);
    return { start, end: this.lineEnd(p).next };
  }

  private notWholeLines(what: string) {
    return new EditError(`${what}は行ごとに書かれていないため、行の追加・削除・移動はできません（欄は編集できます）`);
  }

  private rowSpan(section: number, row: number): Span {
    const fields = this.rowFields(section, row);
    if (!fields.length) throw new EditError(`${this.sectionName(section)}に ${row} 行目はありません`);
    const first = Math.min(...fields.map((f) => f.begin)), last = Math.max(...fields.map((f) => f.end));
    return this.wholeLines(first, last, `${this.sectionName(section)}の ${row} 行目`);
  }

  /** Where a row after row `after` begins: after that row, or before the first, or after the
   *  marker's line when the section has no rows. */
  private insertionPoint(section: number, after: number): number {
    const rows = this.rows(section);
    if (after > 0) return this.rowSpan(section, after).end;
    if (rows.length) return this.rowSpan(section, rows[0]).start;
    const s = this.section(section);
    if (!s) throw new EditError(`${this.sectionName(section)}はこのファイルにありません`);
    return this.lineEnd(s.markerEnd).next;
  }

  /** Lines of text, each with the line end, in the file's code page. */
  private async lines(texts: string[], eol: Uint8Array): Promise<Uint8Array> {
    return concat(await Promise.all(texts.map(async (t) => concat([await this.encode(t), eol]))));
  }

  /** Two rows exchanged: the bytes from the first's start to the second's end, with whatever
   *  stands between them kept. */
  private swapRows(a: Span, b: Span): Splice {
    let first: Uint8Array = this.data.slice(a.start, a.end), second: Uint8Array = this.data.slice(b.start, b.end);
    const between = this.data.slice(a.end, b.start);
    // The last row of the file may have no line end: the one that comes last goes without it.
    if (!isEol(second[second.length - 1] ?? LF)) {
      const eol = this.eolNear(a.end);
      second = concat([second, eol]);
      first = first.slice(0, first.length - eol.length);
    }
    return { start: a.start, end: b.end, bytes: concat([second, between, first]) };
  }

  private async countSplice(section: number, rows: number): Promise<Splice> {
    const [s, r, f] = this.rowCountField(section)!;
    const field = this.field(s, r, f);
    if (!field) throw new EditError(`${this.sectionName(s)}の件数の欄が読めません`);
    return { start: field.begin, end: field.end, bytes: await this.encode(String(rows)) };
  }

  private periodCount(): number {
    return this.count('puddlingDays') + 1;
  }

  private async addNode(after: number, values: string[]): Promise<Splice[]> {
    const n = this.nodeCount();
    if (after < 0 || after > n) throw new EditError(`${after} 番目の節点はありません`);
    const name = values[0] ?? '';
    if (!name) throw new EditError('節点名を入れてください');
    const zeros = (k: number) => Array(k).fill('0');
    const rowOf: Record<number, string[]> = {
      [this.S.topology]: [name, '', '', '', ...zeros(11)].map((v, k) => values[k] ?? v),
      [this.S.nodeAreas]: [name, ...zeros(4)],
      [this.S.nodeFlows]: [name, ...zeros(1 + this.periodCount())],
      [this.S.miscUnits]: [name, ...zeros(this.count('miscCategories'))],
    };
    const splices: Splice[] = [];
    for (const s of this.nodeSections()) {
      if (!this.section(s)?.markerEnd) continue;
      const at = this.insertionPoint(s, after);
      splices.push({ start: at, end: at, bytes: await this.lines([rowOf[s].map(cell).join(',')], this.eolNear(at)) });
    }
    return splices;
  }

  /** The lines of a loop's names: from its first name's line to the line end after its last
   *  name (the empty entry that ends it included when it stands on that line). */
  private loopNamesSpan(row: number): Span {
    const fields = this.rowFields(this.S.loops, row);
    const names = fields.slice(0, -1);
    const end = fields.at(-1)!;
    if (!names.length) throw new EditError(`管網 ${row} には節点名がありません`);
    const span = this.wholeLines(names[0].begin, names.at(-1)!.end, `管網 ${row}`);
    if (end.begin < span.end && end.text !== '') throw this.notWholeLines(`管網 ${row}`);
    return span;
  }

  /** The empty line that ends a loop (empty when the empty entry stands on the names' line). */
  private loopEndSpan(row: number): Span {
    const names = this.loopNamesSpan(row);
    const end = this.rowFields(this.S.loops, row).at(-1)!;
    if (end.text !== '') throw new EditError(`管網 ${row} は最後の管網です`);
    if (end.begin < names.end) return { start: names.end, end: names.end };
    const span = this.wholeLines(end.begin, end.end, `管網 ${row} の区切り`);
    if (span.start !== names.end) throw this.notWholeLines(`管網 ${row} の区切り`);
    return span;
  }

  private endOfList(): FieldRecord {
    const loops = this.rows(this.S.loops);
    const end = loops.length ? this.rowFields(this.S.loops, loops.at(-1)!).at(-1) : undefined;
    if (!end || end.text !== 'E') throw new EditError('管網構成の終わりの E が読めません');
    return end;
  }

  /** The loops of the list: none when it holds only its end "E". */
  private loopCount(): number {
    const rows = this.rows(this.S.loops);
    return rows.length === 1 && this.rowFields(this.S.loops, 1).length === 1 ? 0 : rows.length;
  }

  private async addLoop(after: number, names: string[]): Promise<Splice[]> {
    const kept = names.map((n) => n.trim()).filter((n) => n !== '');
    if (kept.length < 2) throw new EditError('管網には節点名を二つ以上入れてください');
    const loops = this.loopCount();
    const text = kept.map(cell).join(',');
    if (after < 0 || after > loops) throw new EditError(`管網 ${after} はありません`);
    const end = this.endOfList();
    const endLine = this.wholeLines(end.begin, end.end, '管網構成の E');
    if (!loops) {
      // Only "E": the loop goes on a line before it.
      return [{ start: endLine.start, end: endLine.start, bytes: await this.lines([text], this.eolNear(endLine.start)) }];
    }
    if (after === loops) {
      // After the last loop: an empty line ends it, and the new loop is ended by "E".
      const at = this.loopNamesSpan(after).end;
      return [{ start: at, end: at, bytes: await this.lines(['', text], this.eolNear(at)) }];
    }
    const at = after === 0 ? this.loopNamesSpan(1).start : this.loopEndSpan(after).end;
    return [{ start: at, end: at, bytes: await this.lines([text, ''], this.eolNear(at)) }];
  }

  private removeLoop(row: number): Splice[] {
    const loops = this.loopCount();
    if (row < 1 || row > loops) throw new EditError(`管網 ${row} はありません`);
    const empty = new Uint8Array();
    if (row < loops) {
      const names = this.loopNamesSpan(row), end = this.loopEndSpan(row);
      return [{ start: names.start, end: end.end, bytes: empty }];
    }
    // The last loop: the empty line before it goes with it, "E" stays on its own line.
    this.wholeLines(this.endOfList().begin, this.endOfList().end, '管網構成の E');
    const names = this.loopNamesSpan(row);
    if (row === 1) return [{ ...names, bytes: empty }];
    const before = this.loopEndSpan(row - 1);
    if (before.start === before.end) throw this.notWholeLines(`管網 ${row - 1} の区切り`);
    return [{ start: before.start, end: names.end, bytes: empty }];
  }

  /** A new row of a section counted by a field elsewhere (secondary sources, miscellaneous
   *  supply categories, pressure-control nodes), the section written anew when it had none. */
  private async addCounted(section: number, after: number, values: string[]): Promise<Splice[]> {
    const name = (values[0] ?? '').trim();
    if (!name) throw new EditError('名前を入れてください');
    const kind = this.count('flowKind');
    if (kind === 1 && section !== this.S.pressureNodes)
      throw new EditError(`流量が 1 のデータには${section === this.S.subSources ? '副水源' : '雑給水'}を書けません`);
    const width = section === this.S.subSources ? 1 + this.periodCount() : 2;
    const row = Array.from({ length: width }, (_, k) => cell(values[k] ?? (k === 0 ? name : '0'))).join(',');
    const rows = this.rows(section).length;
    if (after < 0 || after > rows) throw new EditError(`${after} 行目はありません`);
    const splices = [await this.countSplice(section, rows + 1)];
    if (rows === 0) {
      const sections = section === this.S.miscCategories ? [this.S.miscCategories, this.S.miscUnits] : [section];
      const texts: string[] = [];
      for (const s of sections) {
        texts.push('', newSectionComment[this.keyOf(s)!] ?? '', '*');
        if (s === this.S.miscUnits)
          for (const r of this.rows(this.S.topology).slice(0, this.nodeCount()))
            texts.push(`${cell(this.field(this.S.topology, r, 1)!.text)},0`);
        else texts.push(row);
      }
      const at = this.sectionInsertionPoint(sections.at(-1)!);
      const eol = this.eolNear(at);
      const lead = at > 0 && !isEol(this.data[at - 1]) ? eol : new Uint8Array();
      splices.push({ start: at, end: at, bytes: concat([lead, await this.lines(texts, eol)]) });
      return splices;
    }
    const at = this.insertionPoint(section, after);
    splices.push({ start: at, end: at, bytes: await this.lines([row], this.eolNear(at)) });
    // A new category: a column of 0 in every node's row, after the units of the one before it.
    if (section === this.S.miscCategories)
      for (const r of this.rows(this.S.miscUnits)) {
        const f = this.field(this.S.miscUnits, r, 1 + after);
        if (f) splices.push({ start: f.end, end: f.end, bytes: latin(',0') });
      }
    return splices;
  }

  /** Where a section that the file does not have goes: before the next section it has, or at
   *  its end. */
  private sectionInsertionPoint(section: number): number {
    const next = this.map.sections.find((s) => s.section > section);
    return next ? next.begin : this.data.length;
  }

  private async removeCounted(section: number, row: number): Promise<Splice[]> {
    const rows = this.rows(section);
    if (row < 1 || row > rows.length) throw new EditError(`${row} 行目はありません`);
    const splices = [await this.countSplice(section, rows.length - 1)];
    const empty = new Uint8Array();
    if (rows.length === 1) {
      // The last row: the section goes, its comment text and marker with it.
      const last = section === this.S.miscCategories && this.rows(this.S.miscUnits).length ? this.S.miscUnits : section;
      const lastRow = this.rows(last).at(-1)!;
      splices.push({ start: this.section(section)!.begin, end: this.rowSpan(last, lastRow).end, bytes: empty });
      return splices;
    }
    splices.push({ ...this.rowSpan(section, row), bytes: empty });
    // The category's column goes from every node's row, with the separator before it.
    if (section === this.S.miscCategories)
      for (const r of this.rows(this.S.miscUnits)) {
        const before = this.field(this.S.miscUnits, r, row), f = this.field(this.S.miscUnits, r, row + 1);
        if (before && f) splices.push({ start: before.end, end: f.end, bytes: empty });
      }
    return splices;
  }
}
