// The data editor: every section of the open data file as a form or a table of cells, named
// as the program names its fields; the checker's findings under it, each with its line, the
// cells they concern marked. A typed value is committed when the typing pauses, on Enter or
// when the cell is left; the core then reads and checks the file anew. A long table draws its
// rows in blocks as they come near the view (or when one of their cells is selected), so that
// a large project opens at once.
import type { FieldRecord, Finding } from './core';
import { EditError, type ZefDocument } from './document';
import { numberedSections, sectionInfo, type Column } from './sections';

export interface Place {
  section: number;
  row: number;
  field: number;
}

const key = (p: Place) => `${p.section}/${p.row}/${p.field}`;
/** Rows of a table drawn together; a table of no more rows is drawn whole at once. */
const kBlockRows = 40;
/** The width of a text cell for its text, in em: full-width characters count twice, within bounds. */
function textCellWidth(text: string): number {
  let units = 0;
  for (const c of text) units += c.codePointAt(0)! > 0xff ? 2 : 1;
  return Math.min(24, Math.max(5, units + 2)) * 0.55;
}
const levelClass: Record<Finding['level'], string> = { 注意: 'p-notice', 警告: 'p-warning', エラー: 'p-error' };
const levelRank: Record<Finding['level'], number> = { 注意: 0, 警告: 1, エラー: 2 };

function el<K extends keyof HTMLElementTagNameMap>(tag: K, props: Partial<HTMLElementTagNameMap[K]> = {},
                                                 ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
}

function header(c: Column): HTMLTableCellElement {
  const th = el('th', { title: c.hint ?? '' }, c.label);
  if (c.unit) th.append(el('br'), el('small', {}, c.unit));
  return th;
}

/** The field a finding concerns: on its line in its section, the one whose text the message
 *  quotes, else the first; none for a finding of no line. */
export function fieldOfFinding(doc: ZefDocument, f: Finding): FieldRecord | undefined {
  if (f.line <= 0) return undefined;
  const sectionNumber = doc.fieldMap.sections.find((s) => s.name === f.section)?.section;
  const onLine = doc.fieldMap.fields.filter((x) => x.line === f.line);
  const inSection = onLine.filter((x) => x.section === sectionNumber);
  const candidates = inSection.length ? inSection : onLine;
  const quoted = [...f.message.matchAll(/「([^」]*)」/g)].map((m) => m[1]);
  return candidates.find((x) => quoted.includes(x.text)) ?? candidates[0];
}

export class Editor {
  private doc: ZefDocument | null = null;
  private keys = '';
  private pending = new Map<string, number>();  // typing not yet committed: timer per cell
  private selected: Place | null = null;
  /** The blocks of rows not drawn yet, by section and row, with what draws them. */
  private blocks = new Map<string, { body: HTMLTableSectionElement; draw: () => void }>();
  private nearView: IntersectionObserver;
  /** The height of a drawn row, measured once rows are drawn (a block not drawn stands in by it). */
  private rowHeight = 21;
  /** The worst finding of each cell (its class) and the findings' lines for its tooltip. */
  private marks = new Map<string, { level: Finding['level']; notes: string[] }>();
  /** Called when a cell is selected (by a click, the keyboard or a finding). */
  onSelect: (place: Place) => void = () => {};
  /** Called with the message of an edit that could not be made. */
  onError: (message: string) => void = () => {};

  constructor(private view: HTMLElement, private problemsView: HTMLElement, private jump: HTMLSelectElement) {
    this.nearView = new IntersectionObserver((entries) => {
      for (const e of entries) if (e.isIntersecting) this.blocks.get((e.target as HTMLElement).dataset.block!)?.draw();
    }, { root: view, rootMargin: '600px 0px' });
    view.addEventListener('input', (e) => this.typed(e.target as HTMLElement));
    view.addEventListener('change', (e) => this.commit(e.target as HTMLElement));
    view.addEventListener('keydown', (e) => {
      const target = e.target as HTMLInputElement;
      if (!target.classList.contains('cell')) return;
      if (e.key === 'Enter') this.commit(target);
      if (e.key === 'Escape') {
        this.cancelTyping(target);
        const f = this.fieldOf(target);
        if (f) target.value = f.text;
      }
    });
    view.addEventListener('focusin', (e) => {
      const p = this.placeOf(e.target as HTMLElement);
      if (p) this.select(p, false);
    });
    view.addEventListener('click', (e) => void this.rowAction(e.target as HTMLElement));
    jump.addEventListener('change', () => {
      const block = document.getElementById(`sec-${jump.value}`);
      if (block) this.view.scrollTop += block.getBoundingClientRect().top - this.view.getBoundingClientRect().top;
    });
  }

  get document() {
    return this.doc;
  }

  open(doc: ZefDocument) {
    this.doc = doc;
    this.keys = '';
    this.selected = null;
    for (const timer of this.pending.values()) clearTimeout(timer);
    this.pending.clear();
    doc.onChange(() => {
      if (this.doc === doc) this.render();
    });
    this.render();
  }

  /** Selects a cell: marks it, scrolls it into view and, with `focus`, puts the cursor there. */
  select(place: Place, focus = true) {
    const input = this.mark(place);
    if (input && focus) {
      this.reveal(input);
      input.focus({ preventScroll: true });
    }
    this.onSelect(place);
  }

  /** Scrolls the editor (and only the editor) so that the cell is in view, below the
   *  section's heading. */
  private reveal(input: HTMLElement) {
    const view = this.view.getBoundingClientRect(), box = input.getBoundingClientRect();
    const heading = 26;
    if (box.top < view.top + heading) this.view.scrollTop -= view.top + heading - box.top;
    else if (box.bottom > view.bottom) this.view.scrollTop += box.bottom - view.bottom + 4;
    if (box.left < view.left) this.view.scrollLeft -= view.left - box.left + 4;
    else if (box.right > view.right) this.view.scrollLeft += box.right - view.right + 4;
  }

  /** Marks the selected cell and its row; returns the cell. */
  private mark(place: Place): HTMLInputElement | null {
    this.selected = place;
    for (const e of this.view.querySelectorAll('.selected')) e.classList.remove('selected');
    const input = this.input(place) ?? this.input({ ...place, field: 1 });
    input?.classList.add('selected');
    input?.closest('tr')?.classList.add('selected');
    return input;
  }

  get selection(): Place | null {
    return this.selected;
  }

  /** A field's cell, its block of rows drawn first if it was not. */
  private input(p: Place): HTMLInputElement | null {
    this.blocks.get(`${p.section}/${p.row}`)?.draw();
    return this.view.querySelector(`input.cell[data-key="${key(p)}"]`);
  }

  private placeOf(e: HTMLElement): Place | null {
    const k = e.dataset?.key;
    if (!k) return null;
    const [section, row, field] = k.split('/').map(Number);
    return { section, row, field };
  }

  private fieldOf(e: HTMLElement): FieldRecord | undefined {
    const p = this.placeOf(e);
    return p && this.doc ? this.doc.field(p.section, p.row, p.field) : undefined;
  }

  private typed(target: HTMLElement) {
    if (!target.classList.contains('cell')) return;
    this.cancelTyping(target);
    this.pending.set(target.dataset.key!, window.setTimeout(() => this.commit(target, true), 600));
  }

  private cancelTyping(target: HTMLElement) {
    const timer = this.pending.get(target.dataset.key!);
    if (timer !== undefined) clearTimeout(timer);
    this.pending.delete(target.dataset.key!);
  }

  private commit(target: HTMLElement, typing = false) {
    if (!(target instanceof HTMLInputElement) || !target.classList.contains('cell') || !this.doc) return;
    this.cancelTyping(target);
    const p = this.placeOf(target)!;
    const f = this.doc.field(p.section, p.row, p.field);
    if (!f || f.text === target.value) return;
    this.doc.set(p.section, p.row, p.field, target.value, { merge: typing }).catch((e) => this.failed(e, target));
  }

  private failed(error: unknown, target?: HTMLInputElement) {
    if (target) {
      const f = this.fieldOf(target);
      if (f) target.value = f.text;
    }
    this.onError(error instanceof EditError || error instanceof Error ? error.message : String(error));
  }

  private async rowAction(target: HTMLElement) {
    const button = target.closest('button');
    if (!button || !this.doc) return;
    const section = Number(button.closest<HTMLElement>('.sec')?.dataset.section);
    const row = Number(button.closest<HTMLElement>('tr')?.dataset.row);
    const doc = this.doc;
    try {
      switch (button.dataset.action) {
        case 'up': return await doc.moveRow(section, row, -1);
        case 'down': return await doc.moveRow(section, row, 1);
        case 'remove': return await doc.removeRow(section, row);
        case 'edit-loop': {
          const names = doc.rowFields(doc.S.loops, row).slice(0, -1).map((f) => f.text).join(',');
          const text = window.prompt(`管網 ${row} の節点名（カンマで区切る）`, names);
          if (text !== null) await doc.setLoop(row, text.split(','));
          return;
        }
        case 'add': {
          const footer = button.closest('.sec-footer')!;
          const name = footer.querySelector<HTMLInputElement>('.new-name')!;
          const after = Number(footer.querySelector<HTMLSelectElement>('.new-after')!.value);
          const values = section === doc.S.loops ? name.value.split(',') : [name.value];
          await doc.addRow(section, after, values);
          name.value = '';
          return;
        }
      }
    } catch (e) {
      this.failed(e);
    }
  }

  // --- Drawing. ---

  private render() {
    const doc = this.doc;
    if (!doc) return;
    const keys = doc.fieldMap.fields.map((f) => `${key(f)}@${f.slot}`).join(' ') +
      doc.fieldMap.sections.map((s) => s.section).join(',');
    if (keys === this.keys) this.refreshValues();
    else this.build();
    this.keys = keys;
    this.markProblems();
    if (this.selected) this.mark(this.selected);
  }

  /** The values of the same cells, read anew; a cell being typed in keeps what is typed. */
  private refreshValues() {
    for (const input of this.view.querySelectorAll<HTMLInputElement>('input.cell')) {
      if (this.pending.has(input.dataset.key!)) continue;
      const f = this.fieldOf(input);
      if (f && input.value !== f.text) input.value = f.text;
    }
    this.renderHeadings();
  }

  private build() {
    const doc = this.doc!;
    const focused = document.activeElement instanceof HTMLInputElement && this.view.contains(document.activeElement)
      ? document.activeElement.dataset.key : undefined;
    const scroll = this.view.scrollTop;
    this.nearView.disconnect();
    this.blocks.clear();
    const numbered = numberedSections(doc);
    const blocks = numbered.map((info) => {
      const present = doc.section(info.number);
      const block = el('div', { className: `sec${present ? '' : ' absent'}`, id: `sec-${info.number}` });
      block.dataset.section = String(info.number);
      block.append(el('h3', {}, `${info.number}. ${info.title}`, el('span', { className: 'sec-note' })));
      if (present) block.append(this.sectionBody(info.number));
      else if (info.presentWhen) block.querySelector('.sec-note')!.append(`（このファイルにはありません: ${info.presentWhen}）`);
      if (info.rows && (present || [doc.S.subSources, doc.S.miscCategories, doc.S.pressureNodes].includes(info.number)))
        block.append(this.footer(info.number));
      return block;
    });
    this.view.replaceChildren(...blocks);
    this.jump.replaceChildren(...numbered.map((i) => new Option(`${i.number}. ${i.title}`, String(i.number))));
    this.renderHeadings();
    if (scroll) this.view.scrollTop = scroll;
    if (focused) {
      const [section, row, field] = focused.split('/').map(Number);
      this.input({ section, row, field })?.focus({ preventScroll: true });
    }
  }

  /** The rows of a table: drawn at once when they are few, else in blocks, each drawn when it
   *  comes near the view and standing in until then as an empty block of its height. */
  private tableRows(table: HTMLTableElement, section: number, rows: number[], columns: number,
                    row: (r: number) => HTMLTableRowElement) {
    if (rows.length <= kBlockRows) {
      table.createTBody().append(...rows.map(row));
      return;
    }
    for (let k = 0; k < rows.length; k += kBlockRows) {
      const part = rows.slice(k, k + kBlockRows);
      const body = table.createTBody();
      const id = `${section}/${part[0]}`;
      body.className = 'rows-later';
      body.dataset.block = id;
      body.setAttribute('aria-hidden', 'true');  // an empty stand-in, nothing to read
      const stand = body.insertRow().insertCell();
      stand.colSpan = columns;
      stand.dataset.rows = String(part.length);
      stand.style.height = `${part.length * this.rowHeight}px`;
      const draw = () => {
        for (const r of part) this.blocks.delete(`${section}/${r}`);
        this.nearView.unobserve(body);
        body.replaceChildren(...part.map(row));
        body.className = '';
        delete body.dataset.block;
        body.removeAttribute('aria-hidden');
        this.markCells(body);
        if (this.selected?.section === section && part.includes(this.selected.row)) this.mark(this.selected);
        this.measureRows(body);
      };
      for (const r of part) this.blocks.set(`${section}/${r}`, { body, draw });
      this.blocks.set(id, { body, draw });
      this.nearView.observe(body);
    }
  }

  private measuring = false;
  /** The stand-ins take the height of a row of a block as drawn, measured after the next
   *  frame's layout. */
  private measureRows(body: HTMLTableSectionElement) {
    if (this.measuring) return;
    this.measuring = true;
    requestAnimationFrame(() => setTimeout(() => {
      this.measuring = false;
      const height = body.isConnected && body.rows.length ? body.getBoundingClientRect().height / body.rows.length : 0;
      if (!height || Math.abs(height - this.rowHeight) < 0.25) return;
      this.rowHeight = height;
      for (const stand of this.view.querySelectorAll<HTMLElement>('tbody.rows-later td'))
        stand.style.height = `${Number(stand.dataset.rows) * height}px`;
    }));
  }

  /** A field's cell; `label` names it for a screen reader: the section, the row, the field. A
   *  text cell is as wide as its text, or as `width` (em) in a table's column. */
  private cellInput(f: FieldRecord, label: string, width?: number): HTMLInputElement {
    const input = el('input', { className: `cell ${f.slot}`, value: f.text, spellcheck: false });
    input.setAttribute('aria-label', label);
    if (f.slot === 'text') input.style.width = `${width ?? textCellWidth(f.text)}em`;
    input.dataset.key = key(f);
    input.title = `${f.line}行目`;
    return input;
  }

  private sectionBody(section: number): HTMLElement {
    const doc = this.doc!;
    const info = sectionInfo(doc, section);
    const rows = doc.rows(section);
    const columns = info.columns(doc);
    const width = Math.max(columns.length, ...rows.map((r) => doc.rowFields(section, r).length));
    const table = el('table', { className: info.layout === 'table' ? 'grid' : 'form' });
    if (section === doc.S.loops) {
      this.tableRows(table, section, rows, 3, (r) => {
        const fields = doc.rowFields(section, r);
        const end = fields.at(-1)!;
        const names = end.text === '' || end.text === 'E' ? fields.slice(0, -1) : fields;
        const tr = el('tr');
        tr.dataset.row = String(r);
        tr.append(el('th', {}, names.length ? `管網 ${r}` : ''));
        const cells = el('td', { className: 'loop-names' },
          ...names.map((f) => this.cellInput(f, `${info.title} 管網${r} ${f.field}番目の節点`)));
        if (end.text === 'E') cells.append(el('span', { className: 'end-mark', title: '管網構成の終わり' }, 'E'));
        tr.append(cells);
        tr.append(el('td', { className: 'ops' }, ...(names.length ? this.rowButtons(true) : [])));
        return tr;
      });
      return table;
    }
    const head = table.createTHead().insertRow();
    if (info.layout === 'table') head.append(el('th', {}, ''));
    for (let k = 0; k < width; ++k) head.append(header(columns[k] ?? { label: `欄${k + 1}` }));
    if (info.rows) head.append(el('th', {}, ''));
    // A column's text cells as wide as its widest text, so that rows drawn later line up.
    const widths: number[] = [];
    for (const r of rows)
      for (const f of doc.rowFields(section, r))
        if (f.slot === 'text') widths[f.field] = Math.max(widths[f.field] ?? 0, textCellWidth(f.text));
    const cells = width + (info.layout === 'table' ? 1 : 0) + (info.rows ? 1 : 0);
    this.tableRows(table, section, rows, cells, (r) => {
      const tr = el('tr');
      tr.dataset.row = String(r);
      const fields = doc.rowFields(section, r);
      const isEnd = section === doc.S.topology && fields[0]?.text === 'E';
      if (info.layout === 'table') tr.append(el('th', {}, isEnd ? '終わり' : String(r)));
      for (let k = 1; k <= width; ++k) {
        const f = doc.field(section, r, k);
        const label = `${info.title} ${info.layout === 'table' ? `${r}行 ` : ''}${columns[k - 1]?.label ?? `欄${k}`}`;
        tr.append(el('td', {}, ...(f ? [this.cellInput(f, label, widths[k])] : [])));
      }
      if (info.rows) tr.append(el('td', { className: 'ops' }, ...(isEnd ? [] : this.rowButtons(false))));
      return tr;
    });
    return table;
  }

  private rowButtons(loop: boolean): HTMLButtonElement[] {
    const b = (action: string, text: string, title: string) => {
      const button = el('button', { type: 'button', title }, text);
      button.dataset.action = action;
      return button;
    };
    return [
      ...(loop ? [b('edit-loop', '編集', '節点名をまとめて編集')] : []),
      b('up', '↑', '一つ上へ'), b('down', '↓', '一つ下へ'), b('remove', '✕', 'この行を除く'),
    ];
  }

  private footer(section: number): HTMLElement {
    const doc = this.doc!;
    const rows = section === doc.S.topology ? doc.nodeCount() : doc.rows(section).length;
    const label = section === doc.S.loops ? '節点名（カンマ区切り）' : section === doc.S.miscCategories ? '種類' : '節点名';
    const after = el('select', { className: 'new-after' },
      new Option('先頭', '0'), ...Array.from({ length: rows }, (_, k) => new Option(`${k + 1} 行目の後`, String(k + 1))));
    after.value = String(rows);
    const add = el('button', { type: 'button' }, '行を加える');
    add.dataset.action = 'add';
    return el('div', { className: 'sec-footer' }, `新しい行: ${label} `, el('input', { className: 'new-name' }), ' ', after,
      ' ', add);
  }

  private renderHeadings() {
    const doc = this.doc!;
    for (const block of this.view.querySelectorAll<HTMLElement>('.sec')) {
      const section = Number(block.dataset.section);
      const s = doc.section(section);
      const note = block.querySelector('.sec-note')!;
      if (s) note.textContent = `（${s.markerLine}行目の「*」から）`;
    }
  }

  /** Marks the drawn cells under `root` with the findings that concern them. */
  private markCells(root: HTMLElement) {
    for (const input of root.querySelectorAll<HTMLInputElement>('input.cell')) {
      const mark = this.marks.get(input.dataset.key!);
      if (!mark) continue;
      input.dataset.problem = mark.level;
      input.title += mark.notes.map((n) => `\n${n}`).join('');
      input.classList.add(levelClass[mark.level]);
    }
  }

  private markProblems() {
    const doc = this.doc!;
    for (const e of this.view.querySelectorAll('.p-notice, .p-warning, .p-error'))
      e.classList.remove('p-notice', 'p-warning', 'p-error');
    for (const e of this.view.querySelectorAll<HTMLElement>('input.cell[data-problem]')) {
      e.removeAttribute('data-problem');
      e.title = e.title.split('\n')[0];
    }
    this.marks.clear();
    const rows: HTMLTableRowElement[] = [];
    doc.findings.forEach((finding, k) => {
      const f = fieldOfFinding(doc, finding);
      const tr = el('tr', { className: levelClass[finding.level] });
      tr.dataset.index = String(k);
      tr.append(el('td', {}, finding.line > 0 ? `${finding.line}行目` : ''), el('td', {}, finding.level),
        el('td', {}, finding.section), el('td', {}, finding.message));
      rows.push(tr);
      if (!f) return;
      tr.dataset.key = key(f);
      const mark = this.marks.get(key(f));
      const note = `${finding.level}: ${finding.message}`;
      if (!mark) this.marks.set(key(f), { level: finding.level, notes: [note] });
      else {
        mark.notes.push(note);
        if (levelRank[finding.level] > levelRank[mark.level]) mark.level = finding.level;
      }
    });
    this.markCells(this.view);

    const table = el('table', { className: 'problems' });
    table.createTHead().append(el('tr', {}, el('th', {}, '行'), el('th', {}, '区分'), el('th', {}, 'セクション'),
      el('th', {}, '内容')));
    table.createTBody().append(...rows);
    const summary = el('div', { className: 'problems-summary' }, `データの確認: ${doc.summary}`);
    this.problemsView.replaceChildren(summary, table);
    for (const tr of rows)
      tr.addEventListener('click', () => {
        for (const other of this.problemsView.querySelectorAll('tr.current')) other.classList.remove('current');
        tr.classList.add('current');
        const k = tr.dataset.key;
        if (!k) return;
        const [section, row, field] = k.split('/').map(Number);
        this.select({ section, row, field });
      });
  }
}
