// The node and pipe tables of a period as the core's CSV export writes them, shown as a
// table that sorts by a column and keeps the rows that contain a word.

/** Rows of a CSV text (fields quoted with doubled quotes where needed, CR LF line ends). */
export function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && text[i + 1] === '\n') ++i;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else field += c;
  }
  if (field !== '' || row.length) {
    row.push(field);
    rows.push(row);
  }
  return rows;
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
