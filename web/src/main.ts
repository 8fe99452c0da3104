// The page: choose a data file, run it in the worker answering the questions in dialogs,
// show the progress list, the report, the tables and the grade profiles. Nothing leaves
// the computer: the file is read in the page and computed by the module in the worker.
import './style.css';
import sampleUrl from '../../examples/RAV.DAT?inline';
import { ZefEngine, type DesignOptions, type RunOptions } from './api';
import type { DesignResult, GradeProfile, PeriodResults, RunPeriod, RunResult } from './protocol';
import { fillPrintArea, reportPages, showReport } from './report-view';
import { renderTable, resultsTable, type TableState } from './tables';
import { profileSvg } from './profile';
import { download, downloadName } from './download';
import type { ZefDocument } from './document';
import type { Finding } from './core';
import { Workbench, layoutFileName, sameBytes } from './workbench';
import { DesignPanel } from './design-panel';

const engine = new ZefEngine();
const workbench = new Workbench(engine);
const designPanel = new DesignPanel(engine, workbench);
// The module started while the page waits for a file, so that opening one does not wait for it.
(window.requestIdleCallback ?? setTimeout)(() => void engine.call('check', 'name=RAV.DAT', new Uint8Array()).catch(() => {}));

declare global {
  interface Window {
    zef: {
      run(bytes: Uint8Array | ArrayBuffer, options?: RunOptions): Promise<RunResult>;
      /** The checker's findings of a data file, as zef --check lists them. */
      check(bytes: Uint8Array | ArrayBuffer, name?: string): Promise<Finding[]>;
      /** Opens a data file in the page (the editor and the schematic) and gives its document. */
      open(bytes: Uint8Array | ArrayBuffer, name?: string): Promise<ZefDocument>;
      /** Resolves when the run started by 計算開始 has ended. */
      idle(): Promise<void>;
      /** The least-cost design of a data file, as zef --design on one thread. */
      design(bytes: Uint8Array | ArrayBuffer, options: DesignOptions): Promise<DesignResult>;
    };
  }
}

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;

// --- The progress list: the newest 80 lines, scrolled to the newest. ---
const kListLines = 80;
const list = $('linelst');
/** Lines appended since the list was last cleared (the list keeps the newest of them). */
let listTotal = 0;
/** Lines appended and not yet in the list: they go in once a frame, only the newest of them
 *  (a long run appends thousands of lines, of which the list shows the last 80). */
let unlisted: string[] = [];
function logLine(text: string) {
  unlisted.push(text);
  if (unlisted.length > 4 * kListLines) unlisted = unlisted.slice(-kListLines);
  ++listTotal;
  if (unlisted.length === 1) requestAnimationFrame(listLines);
}
/** Puts the lines appended into the list, scrolled to the newest. */
function listLines() {
  if (!unlisted.length) return;
  const fresh = unlisted.slice(-kListLines);
  unlisted = [];
  while (list.childElementCount > kListLines - fresh.length) list.firstElementChild!.remove();
  list.append(...fresh.map((text) => {
    const div = document.createElement('div');
    div.className = 'line';
    div.textContent = text;
    return div;
  }));
  list.scrollTop = list.scrollHeight;
}
function foldList(folded: boolean) {
  document.body.classList.toggle('progress-folded', folded);
  $('Label1').setAttribute('aria-expanded', String(!folded));
  // The last line with text at the bottom (a run ends on blank lines), after the scrolling of
  // the lines just added.
  requestAnimationFrame(() => {
    const last = [...list.children].reverse().find((e) => e.textContent?.trim()) as HTMLElement | undefined;
    list.scrollTop = last ? last.offsetTop - list.offsetTop + last.offsetHeight - list.clientHeight + 4 : list.scrollHeight;
  });
}
$('Label1').addEventListener('click', () => foldList(!document.body.classList.contains('progress-folded')));
$('Label1').addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  event.preventDefault();
  foldList(!document.body.classList.contains('progress-folded'));
});
function clearList() {
  list.replaceChildren();
  unlisted = [];
  listTotal = 0;
}
/** The k-th line appended (from 0), while the list still holds it. */
function listLine(k: number): Element | null {
  listLines();
  const index = list.childElementCount - (listTotal - k);
  return index >= 0 ? list.children[index] ?? null : null;
}
/** Takes the lines from the k-th on off the list again. */
function dropLinesFrom(k: number) {
  listLines();
  for (; listTotal > k; --listTotal) list.lastElementChild?.remove();
}

// --- The message dialog: はい / いいえ (with "はい to the rest"), or ＯＫ. ---
type Answer = 'yes' | 'no' | 'all';
const dialog = $<HTMLDialogElement>('msgboxw');
let dialogsShown = 0; // counted on the dialog (data-shown), for scripts that answer them
function showDialog(text: string, question: boolean, cause = '', title = '水理計算'): Promise<Answer> {
  listLines();  // the lines before it are in the list when it asks
  $('msg-caption').textContent = title || '水理計算';
  $('msg-label').textContent = text;
  $('msg-cause').textContent = cause;
  $('msg-all-row').style.display = question ? '' : 'none';
  const all = $<HTMLInputElement>('msg-all');
  all.checked = false;
  const yes = $<HTMLButtonElement>('Button1'), no = $<HTMLButtonElement>('Button2');
  yes.textContent = question ? 'はい' : 'ＯＫ';
  no.style.display = question ? '' : 'none';
  return new Promise((resolve) => {
    const done = (answer: Answer) => {
      yes.onclick = no.onclick = null;
      dialog.close();
      resolve(answer);
    };
    yes.onclick = () => done(question && all.checked ? 'all' : 'yes');
    no.onclick = () => done('no');
    dialog.oncancel = (event) => event.preventDefault(); // answered by a button only
    dialog.dataset.shown = String(++dialogsShown);
    dialog.showModal();
    yes.focus();
  });
}

// --- The data file: open in the workbench (the editor and the schematic); a run takes its
// bytes as they stand, with the edits. ---
interface OpenFileHandle {
  name: string;
  kind?: string;
  getFile(): Promise<File>;
}
let dataName = 'RAV.DAT';
let opened = false;
const startButton = $<HTMLButtonElement>('emenu_start');
const designButton = $<HTMLButtonElement>('emenu_design');
designButton.addEventListener('click', () => {
  showTab('design-pane');
  designPanel.open();
});
// The design's tab needs no progress list: it leaves the screen to the chart and the table.
$('tab-design').addEventListener('click', () => foldList(true));
designButton.addEventListener('click', () => foldList(true));
function showTab(pane: string) {
  document.body.dataset.tab = pane;
  for (const other of document.querySelectorAll('#tabs button, .pane')) other.classList.remove('active');
  for (const tab of document.querySelectorAll('#tabs button[role="tab"]'))
    tab.setAttribute('aria-selected', String(tab.getAttribute('data-tab') === pane));
  document.querySelector(`#tabs button[data-tab="${pane}"]`)?.classList.add('active');
  $(pane).classList.add('active');
  workbench.setShown(pane === 'workbench-pane');
  if (pane === 'tables-pane' && unshown.table) drawTable();
  if (pane === 'profile-pane' && unshown.profile) fillLoops();
}
async function openData(bytes: Uint8Array, name: string,
                        options: { handle?: OpenFileHandle | null; layout?: string | null } = {}) {
  // A file opened during a run opens when the run has ended: the header, the report and the
  // tables always belong to one file.
  if (running) {
    $('Label1').textContent = `実行状況        ${dataName}（計算の後に ${name} を開きます）`;
    await idle;
  }
  dataName = name;
  opened = true;
  $('Label1').textContent = `実行状況        ${name}`;
  startButton.disabled = running;
  designButton.disabled = false;
  showTab('workbench-pane');
  const doc = await workbench.open(bytes, name, options);
  designPanel.fileOpened();
  return doc;
}
function sampleBytes() {
  const base64 = sampleUrl.slice(sampleUrl.indexOf(',') + 1);
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}
/** Files chosen together: the data file, with its layout file when that is among them. */
async function openFiles(files: File[], handles: (OpenFileHandle | null)[] = []) {
  const k = files.findIndex((f) => !f.name.endsWith('.layout.json'));
  if (k < 0) {
    // A layout file alone: for the file that is open.
    if (files[0] && opened) await workbench.loadLayout(await files[0].text());
    return;
  }
  const data = files[k];
  const layout = files.find((f) => f.name === layoutFileName(data.name));
  await openData(new Uint8Array(await data.arrayBuffer()), data.name,
    { handle: handles[k] ?? null, layout: layout ? await layout.text() : null });
}
$<HTMLInputElement>('file-input').addEventListener('change', (event) => {
  const input = event.target as HTMLInputElement;
  const files = [...(input.files ?? [])];
  input.value = '';  // the same file chosen again is opened again
  if (files.length) void openFiles(files);
});
/** Whether another file may replace the open one: yes, unless it has unsaved edits and the
 *  user keeps them. */
function mayReplace(): boolean {
  return !workbench.dirty || window.confirm('保存していない変更があります。変更を捨てて別のデータを開きますか。');
}
// Edits are not lost by leaving or reloading the page without a warning either.
window.addEventListener('beforeunload', (event) => {
  if (!workbench.dirty) return;
  event.preventDefault();
  event.returnValue = '';
});
// Where the browser can, the file is chosen with a handle, so that 保存 writes it in place.
$('fmenu_open').addEventListener('click', async () => {
  if (!mayReplace()) return;
  const input = $<HTMLInputElement>('file-input');
  const picker = (window as unknown as { showOpenFilePicker?: (o: object) => Promise<OpenFileHandle[]> }).showOpenFilePicker;
  if (!picker) {
    input.click();
    return;
  }
  try {
    const handles = await picker({ multiple: true });
    await openFiles(await Promise.all(handles.map((h) => h.getFile())), handles);
  } catch (e) {
    if ((e as Error).name !== 'AbortError') input.click();
  }
});
$('open-sample').addEventListener('click', () => {
  if (mayReplace()) void openData(sampleBytes(), 'RAV.DAT');
});
// A new project starts from the sample.
$('new-project').addEventListener('click', () => {
  if (mayReplace()) void openData(sampleBytes(), '新規.DAT');
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) document.body.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const transfer = event.dataTransfer;
  if (!transfer) return;
  // The handles are asked for at once: the items are gone after the event.
  const asked = [...transfer.items].filter((i) => i.kind === 'file').map((i) =>
    (i as DataTransferItem & { getAsFileSystemHandle?: () => Promise<OpenFileHandle | null> }).getAsFileSystemHandle?.() ?? null);
  const files = [...transfer.files];
  if (files.length && !mayReplace()) return;
  const handles = await Promise.all(asked.map((p) => p?.catch(() => null) ?? null));
  if (files.length) void openFiles(files, handles.length === files.length ? handles : []);
});

// --- Tabs. ---
for (const tab of document.querySelectorAll<HTMLButtonElement>('#tabs button'))
  tab.addEventListener('click', () => showTab(tab.dataset.tab!));

// --- Results. ---
let last: { result: RunResult; answers: 'yes' | boolean[]; bytes: Uint8Array; name: string; time: string } | null = null;

/** Every results tab names the data file and time of the run it shows, and says so on the tab
 *  when the data open now is not the data of that run. */
function showRunInfo() {
  const doc = workbench.document;
  const stale = !!last && (!doc || doc.name !== last.name || !sameBytes(doc.bytes(), last.bytes));
  const text = !last ? '' : `${last.name}（${last.time} の計算）${stale ? '　計算の後にデータが変わりました' : ''}`;
  for (const info of document.querySelectorAll<HTMLElement>('.run-info')) {
    info.textContent = text;
    info.classList.toggle('stale', stale);
  }
  for (const tab of document.querySelectorAll<HTMLButtonElement>('#tabs button[data-tab]:not([data-tab="workbench-pane"]):not([data-tab="design-pane"])')) {
    tab.querySelector('.stale-mark')?.remove();
    if (stale) {
      const mark = document.createElement('span');
      mark.className = 'stale-mark';
      mark.textContent = '（データ変更後）';
      tab.append(mark);
    }
  }
}
workbench.onDocumentChange = () => {
  showRunInfo();
  designPanel.documentChanged();
};
let pages: string[][] = [];

function showResults(result: RunResult) {
  pages = result.reportText ? reportPages(result.reportText, result.pageStarts) : [];
  showReport($('report-view'), pages);
  // The sheets for printing are made when the browser prints (the button or its own command).
  printFilled = false;
  $('print-area').replaceChildren();
  $('report-info').textContent = result.printed
    ? `プリンタ向けの計算書（${pages.length} ページ）: 印刷で出力します`
    : result.reportCreated ? `出力結果.txt（${pages.length} ページ、${result.report.length.toLocaleString()} バイト）` : '計算書はありません';
  $<HTMLButtonElement>('download-report').disabled = !result.reportCreated;
  $<HTMLButtonElement>('download-report-utf8').disabled = !result.reportCreated;
  $<HTMLButtonElement>('print-report').disabled = pages.length === 0 || !result.reportText;
  fillTables(result.periods);
  fillProfiles();
}

$('download-report').addEventListener('click', () => {
  if (last) download(last.result.report, downloadName(last.name, ['出力結果'], 'txt'), 'text/plain;charset=shift_jis');
});
$('download-report-utf8').addEventListener('click', async () => {
  if (!last) return;
  // The same run once more with the report in UTF-8, as zef --report-encoding utf-8.
  const again = await engine.run(last.bytes, { answers: last.answers, name: last.name, encoding: 'utf-8' });
  again.release();
  download(again.report, downloadName(last.name, ['出力結果'], 'txt'), 'text/plain;charset=utf-8');
});
$('print-report').addEventListener('click', () => window.print());
let printFilled = false;
window.addEventListener('beforeprint', () => {
  if (printFilled || document.body.classList.contains('printing-schematic')) return;
  fillPrintArea($('print-area'), pages);
  printFilled = true;
});

// Tables. A period's results come from the module when a table or profile first shows them:
// drawn at once when they are here, after they come otherwise (unless another was chosen meanwhile).
const tableState: TableState = { column: -1, descending: false, filter: '' };
let periods: RunPeriod[] = [];
function chosenPeriod(select: string): RunPeriod | undefined {
  return periods.find((p) => String(p.period) === $<HTMLSelectElement>(select).value);
}
/** The chosen period's results, or undefined while they come; `redraw` is called when they
 *  have come, `failed` with the cause when they cannot, if the period is still the one chosen. */
function periodResults(select: string, redraw: () => void, failed: (cause: string) => void): PeriodResults | undefined {
  const period = chosenPeriod(select);
  if (!period || period.loaded) return period?.loaded ?? undefined;
  period.load().then(() => {
    if (chosenPeriod(select) === period) redraw();
  }, (error: Error) => {
    if (chosenPeriod(select) === period) failed(`期別 ${period.period} の結果を読めませんでした: ${error.message}`);
  });
  return undefined;
}
const tableFailed = (cause: string) => ($('table-info').textContent = cause);
function currentTable(): { period: PeriodResults; kind: 'nodes' | 'pipes'; csv: string; name: string } | null {
  const period = periodResults('table-period', drawTable, tableFailed);
  if (!period) return null;
  const kind = $<HTMLSelectElement>('table-kind').value === 'pipes' ? 'pipes' : 'nodes';
  const name = downloadName(last?.name ?? '', [`期別${period.period}`, kind === 'nodes' ? '節点' : '管路'], 'csv');
  return { period, kind, csv: kind === 'nodes' ? period.nodesCsv : period.pipesCsv, name };
}
function drawTable() {
  unshown.table = false;
  const table = currentTable();
  $<HTMLButtonElement>('download-csv').disabled = !table;
  if (!table) {
    $('table-view').replaceChildren();
    $('table-info').textContent = chosenPeriod('table-period') ? '読み込み中…' : '';
    return;
  }
  const { header, rows } = resultsTable(table.period.results, table.kind);
  renderTable($('table-view'), header, rows, tableState, (column) => {
    tableState.descending = tableState.column === column ? !tableState.descending : false;
    tableState.column = column;
    drawTable();
  });
  $('table-info').textContent = `${$('table-view').querySelectorAll('tbody tr').length} / ${rows.length} 行`;
}
function periodOptions(select: HTMLSelectElement) {
  select.replaceChildren(...periods.map((p) => new Option(`${p.period}: ${p.name}`, String(p.period))));
}
/** The table and the profile of a run are drawn when their tab is shown, not before. */
const unshown = { table: false, profile: false };
function fillTables(list: RunPeriod[]) {
  periods = list;
  periodOptions($('table-period'));
  tableState.column = -1;
  if (document.body.dataset.tab === 'tables-pane') drawTable();
  else unshown.table = true;
}
$('table-period').addEventListener('change', drawTable);
$('table-kind').addEventListener('change', () => {
  tableState.column = -1;
  drawTable();
});
$('table-filter').addEventListener('input', (event) => {
  tableState.filter = (event.target as HTMLInputElement).value;
  drawTable();
});
$('download-csv').addEventListener('click', () => {
  const table = currentTable();
  // UTF-8 with a byte-order mark, as zef --csv writes it.
  if (table) download('\ufeff' + table.csv, table.name, 'text/csv;charset=utf-8');
});

// Grade profiles.
function currentProfile(): GradeProfile | undefined {
  const period = chosenPeriod('profile-period')?.loaded;
  return period?.profiles.find((p) => String(p.loop) === $<HTMLSelectElement>('profile-loop').value);
}
function drawProfile() {
  const profile = currentProfile();
  $<HTMLButtonElement>('download-svg').disabled = !profile;
  $('profile-view').innerHTML = profile ? profileSvg(profile) : '';
}
function fillLoops() {
  unshown.profile = false;
  const period = periodResults('profile-period', fillLoops, (cause) => ($('profile-view').textContent = cause));
  $('profile-loop').replaceChildren(
    ...(period?.profiles ?? []).map((p) => new Option(`管網 ${p.loop}${p.open ? '（枝線）' : ''}`, String(p.loop))));
  drawProfile();
}
function fillProfiles() {
  periodOptions($('profile-period'));
  if (document.body.dataset.tab === 'profile-pane') fillLoops();
  else unshown.profile = true;
}
$('profile-period').addEventListener('change', fillLoops);
$('profile-loop').addEventListener('change', drawProfile);
$('download-svg').addEventListener('click', () => {
  const profile = currentProfile();
  const name = downloadName(last?.name ?? '', [`期別${profile?.period}`, `管網${profile?.loop}`], 'svg');
  if (profile) download(profileSvg(profile), name, 'image/svg+xml');
});

// --- 計算開始: run, asking every question as the run reaches it. ---
let running = false;
let idle: Promise<void> = Promise.resolve();
async function calculate() {
  if (!opened || running) return;
  running = true;
  startButton.disabled = true;
  clearList();
  foldList(false);
  // The file as edited, once the edits under way are made.
  const doc = await workbench.ready();
  await doc?.problems();
  const bytes = doc?.bytes() ?? new Uint8Array();
  const name = dataName;
  let answers: 'yes' | boolean[] = [];
  try {
    // What the check of the file found, in one dialog before the first question.
    const notice = doc?.notice;
    if (notice) await showDialog(notice.text, false, notice.list, notice.title);
    for (;;) {
      // A run repeats the lines of the run before it up to its question: only new ones are added.
      const lines: string[] = [];
      const result = await engine.run(bytes, {
        answers, name,
        onProgress: (line) => {
          if (lines.push(line) > listTotal) logLine(line);
        },
      });
      const question = result.events.find((e) => e.type === 'question' && e.unanswered);
      if (result.status === 3 && question) {
        result.release();
        // The list goes as far as the question; what the run did on after it (stopping) is
        // not shown unless the answer is いいえ.
        dropLinesFrom(question.line);
        const answer = await showDialog(question.text, true, '', question.title);
        if (answer !== 'no') {
          answers = answer === 'all' ? 'yes' : [...(answers as boolean[]), true];
          continue;
        }
        // The run declined there is the run answered いいえ there.
        for (const line of lines.slice(question.line)) logLine(line);
      }
      // The first period's results, which the tables and the profile show first, asked for now
      // (should they not come, the table says why when it is shown).
      const first = result.periods[0]?.load().catch(() => undefined);
      last?.result.release();
      last = { result, answers, bytes, name, time: new Date().toLocaleTimeString('ja-JP', { hour12: false }) };
      showRunInfo();
      showResults(result);
      // The report shown first: the schematic takes the run's colours when its tab is chosen.
      showTab('report-pane');
      const coloured = workbench.showResults(result, bytes);
      foldList(true);
      for (const e of result.events) {
        // The data file's findings were shown before the run; those of its results come now.
        if (e.type === 'findings' && e.source === 'results') await showDialog(e.text, false, e.detail ?? '', e.title);
        if (e.type === 'failed') listLine(e.line - 1)?.classList.add('cause');
        if (e.type === 'completed' || e.type === 'failed' || e.type === 'declined')
          await showDialog(e.text, false, e.detail ?? '', e.title);
      }
      await Promise.all([first, coloured]);
      break;
    }
  } catch (error) {
    // The module in the worker stopped (not a failure of the run, which the core reports).
    logLine(`計算部品が止まりました: ${String(error)}`);
    await showDialog('ページの計算部品が止まったため、計算できませんでした。', false, String(error));
  } finally {
    running = false;
    startButton.disabled = !opened;
  }
}
startButton.addEventListener('click', () => {
  idle = calculate();
});

window.zef = {
  run: (bytes, options) => engine.run(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), options),
  check: (bytes, name) =>
    workbench.core.read(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), name).then((r) => r.findings),
  open: (bytes, name = 'RAV.DAT') => openData(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), name),
  idle: () => idle,
  design: (bytes, options) => engine.design(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), options).result,
};
