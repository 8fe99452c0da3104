// The node and pipe tables of a period, from the case's named results with numbers as the
// report rounds them, shown as a table that sorts by a column and keeps the rows that contain
// a word.
import type { CaseResults } from './protocol';
import { resultText } from './numbers';

const shown = (value: number | undefined, decimals: number) => (value === undefined ? '' : resultText(value, decimals));

/** A table of a case: its header, and its rows as the report rounds the numbers (heads, flows,
 *  velocities and losses to 3 digits after the point, diameters, C values and lengths whole). */
export function resultsTable(results: CaseResults, kind: 'nodes' | 'pipes'): { header: string[]; rows: string[][] } {
  if (kind === 'nodes')
    return {
      header: ['節点名', '地盤高(m)', '動水頭(m)', '有効水頭(m)', '静水圧(m)'],
      rows: results.nodes.filter((n) => n.hasRow).map((n) =>
        [n.name, shown(n.groundM, 3), shown(n.gradeM, 3), shown(n.effectiveHeadM, 3), shown(n.staticHeadM, 3)]),
    };
  return {
    header: ['管網', '位置', '始点', '終点', '区間', '管種', '口径(mm)', '流速係数(C)', '管路長(m)', '流量(L/s)', '流速(m/s)',
      '動水勾配(‰)', '損失水頭(m)'],
    rows: results.pipes.map((p) => [String(p.loop), String(p.position), p.from, p.to, String(p.link), p.pipeType,
      shown(p.diameterMm, 0), shown(p.cValue, 0), shown(p.lengthM, 0), shown(p.flowLps, 3), shown(p.velocityMps, 3),
      shown(p.gradientPerMille, 3), shown(p.headLossM, 3)]),
  };
}

const numberPattern = /^-?\d+(\.\d+)?$/;

export interface TableState {
  column: number;
  descending: boolean;
  filter: string;
}

/** The rows to show: those that contain the filter word, sorted by the column (numbers as
 *  numbers), the file's order kept among equal values. */
export function visibleRows(rows: string[][], state: TableState): string[][] {
  const word = state.filter.trim();
  const kept = word ? rows.filter((r) => r.some((f) => f.includes(word))) : rows.slice();
  if (state.column < 0) return kept;
  const c = state.column;
  const numeric = kept.every((r) => r[c] === undefined || r[c] === '' || numberPattern.test(r[c]));
  const order = kept.map((row, index) => ({ row, index }));
  order.sort((a, b) => {
    const x = a.row[c] ?? '', y = b.row[c] ?? '';
    const d = numeric ? Number(x) - Number(y) : x.localeCompare(y, 'ja');
    return (state.descending ? -d : d) || a.index - b.index;
  });
  return order.map((o) => o.row);
}

export function renderTable(view: HTMLElement, header: string[], rows: string[][], state: TableState,
                            onSort: (column: number) => void) {
  const table = document.createElement('table');
  table.className = 'results';
  const head = table.createTHead().insertRow();
  header.forEach((title, k) => {
    const th = document.createElement('th');
    th.textContent = title + (state.column === k ? (state.descending ? ' ▼' : ' ▲') : '');
    th.title = 'クリックで並べ替え';
    th.addEventListener('click', () => onSort(k));
    head.append(th);
  });
  const body = table.createTBody();
  for (const row of visibleRows(rows, state)) {
    const tr = body.insertRow();
    for (const field of row) {
      const td = tr.insertCell();
      td.textContent = field;
      if (numberPattern.test(field)) td.className = 'num';
    }
  }
  view.replaceChildren(table);
}
