// The report as the page shows and prints it: one element a line in a fixed-pitch font, in
// which every character takes the columns its Shift_JIS code takes (a full-width character
// two, a half-width one one), so that the columns line up whatever the font's widths.

/** Columns of a character in the report: its bytes in Shift_JIS. */
export function columnsOf(ch: string): number {
  const code = ch.codePointAt(0) ?? 0;
  if (code < 0x80) return 1;
  if (code >= 0xff61 && code <= 0xff9f) return 1; // half-width katakana
  return 2;
}

export function lineColumns(line: string): number {
  let n = 0;
  for (const ch of line) n += columnsOf(ch);
  return n;
}

/** One report line as an element: ASCII as text, every other character in a cell as wide as
 *  its columns. */
export function lineElement(line: string): HTMLElement {
  const div = document.createElement('div');
  div.className = 'rline';
  let plain = '';
  const flush = () => {
    if (plain) div.append(plain);
    plain = '';
  };
  for (const ch of line) {
    if ((ch.codePointAt(0) ?? 0) < 0x80) {
      plain += ch;
      continue;
    }
    flush();
    const cell = document.createElement('span');
    cell.className = columnsOf(ch) === 2 ? 'w' : 'h';
    cell.textContent = ch;
    div.append(cell);
  }
  flush();
  if (!div.firstChild) div.append('');
  return div;
}

/** The report's lines cut into its pages (pageStarts: the lines that begin a page). */
export function reportPages(text: string, pageStarts: number[]): string[][] {
  const lines = text.split('\r\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  const cuts = [...new Set(pageStarts.filter((s) => s > 0 && s < lines.length))].sort((a, b) => a - b);
  const pages: string[][] = [];
  let from = 0;
  for (const cut of cuts) {
    pages.push(lines.slice(from, cut));
    from = cut;
  }
  pages.push(lines.slice(from));
  return pages;
}

/** Reports of at most this many lines are drawn whole; longer ones page by page as they come
 *  into view. */
export const kWholeReportLines = 3000;

/** Shows the pages, a marked line between two of them. A long report is drawn only where it is
 *  on screen (and a screen or two around): every page is a box of its lines' height, filled
 *  with its lines when it comes near the view and emptied again when it leaves. */
export function showReport(view: HTMLElement, pages: string[][], wholeLines = kWholeReportLines) {
  reportObserver?.disconnect();
  reportObserver = null;
  view.replaceChildren();
  const fragment = document.createDocumentFragment();
  const whole = pages.reduce((n, p) => n + p.length, 0) <= wholeLines;
  const boxes: HTMLElement[] = [];
  pages.forEach((page, k) => {
    if (k > 0) {
      const mark = document.createElement('div');
      mark.className = 'page-break';
      mark.dataset.label = `${k + 1} ページ`;
      fragment.append(mark);
    }
    if (whole) {
      for (const line of page) fragment.append(lineElement(line));
      return;
    }
    const box = document.createElement('div');
    box.className = 'rpage';
    box.dataset.page = String(k);
    box.style.height = `${page.length * 1.3}em`;
    boxes.push(box);
    fragment.append(box);
  });
  view.append(fragment);
  if (whole) return;
  reportObserver = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const box = entry.target as HTMLElement;
      if (entry.isIntersecting && !box.firstChild)
        box.append(...pages[Number(box.dataset.page)].map(lineElement));
      else if (!entry.isIntersecting && box.firstChild) box.replaceChildren();
    }
  }, { root: view, rootMargin: '1500px 0px' });
  for (const box of boxes) reportObserver.observe(box);
}
let reportObserver: IntersectionObserver | null = null;

/** Lines to a printed sheet, as the printer target prints them. */
export const kSheetLines = 45;

/** The sheets of the printed report: every page starts a sheet; a page longer than a sheet
 *  goes on to the next one. */
export function sheetsOf(pages: string[][]): string[][] {
  const sheets: string[][] = [];
  for (const page of pages)
    for (let k = 0; k < Math.max(page.length, 1); k += kSheetLines) sheets.push(page.slice(k, k + kSheetLines));
  return sheets;
}

export function fillPrintArea(area: HTMLElement, pages: string[][]) {
  area.replaceChildren();
  for (const sheet of sheetsOf(pages)) {
    const div = document.createElement('div');
    div.className = 'sheet';
    for (const line of sheet) div.append(lineElement(line));
    area.append(div);
  }
}
