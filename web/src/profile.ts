// The hydraulic grade profile (動水勾配線図) of a loop and period as an SVG drawing, laid out
// as the terminal program's --profiles draws it: distance along the pipes across, elevation
// up, the grade, the static level and the ground as lines through the nodes, the node names
// and distances under the plot, the pumps and valves marked with their head changes.
import type { GradeProfile } from './protocol';
import { numberText } from './numbers';

const W = 1123, H = 794;
const plot = { left: 124, top: 118, width: W - 124 - 36, height: H - 118 - 150 };
const right = plot.left + plot.width, bottom = plot.top + plot.height;
const grade = '#1f5fbf', ground = '#8b5a2b', statics = '#2e8b57';
const pump = '#d62728', valve = '#9467bd', gridColour = '#dddddd';
const font = '"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAGothic", "Noto Sans CJK JP", sans-serif';

/** A step of 1, 2 or 5 times a power of ten that cuts `range` into about `parts` pieces. */
export function niceStep(range: number, parts: number): number {
  const raw = range / parts;
  const magnitude = Math.pow(10, Math.floor(Math.log10(raw)));
  const norm = raw / magnitude;
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
}

function decimalsOf(step: number) {
  return Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));
}

interface Axes {
  xMax: number;
  yMin: number;
  yMax: number;
  yStep: number;
}

export function axesFor(profile: GradeProfile): Axes {
  let lo = Infinity, hi = -Infinity;
  const levels = [
    ...profile.points.flatMap((p) => [p.grade, p.ground, p.staticLevel]),
    ...profile.gradeLine.map(([, level]) => level),
    ...profile.staticLine.map(([, level]) => level),
  ];
  for (const v of levels) {
    lo = Math.min(lo, v);
    hi = Math.max(hi, v);
  }
  if (!(hi > lo)) {
    lo = Number.isFinite(lo) ? lo - 1 : 0;
    hi = lo + 2;
  }
  let xMax = profile.points.length ? profile.points[profile.points.length - 1].distance : 0;
  if (!(xMax > 0)) xMax = 1;
  const yStep = niceStep(hi - lo, 8);
  const yMin = Math.floor(lo / yStep) * yStep;
  let yMax = Math.ceil(hi / yStep) * yStep;
  if (yMax - hi < yStep * 0.25) yMax += yStep; // room for the device labels
  return { xMax, yMin, yMax, yStep };
}

function at(a: Axes, distance: number, level: number): [number, number] {
  return [plot.left + (distance / a.xMax) * plot.width, bottom - ((level - a.yMin) / (a.yMax - a.yMin)) * plot.height];
}

const escape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
/** A text of the data file as the drawing shows it: as written, but for control characters,
 *  which an SVG file cannot hold, shown as their pictures (␁ for U+0001). */
const shown = (s: string) => s.replace(/[\u0000-\u001f\u007f]/g, (c) => String.fromCharCode(0x2400 + Math.min(c.charCodeAt(0), 0x21)));
const n = (x: number) => Math.round(x * 100) / 100;

let measureContext: CanvasRenderingContext2D | null = null;
function textWidth(text: string, px: number): number {
  measureContext ??= document.createElement('canvas').getContext('2d');
  if (!measureContext) return text.length * px;
  measureContext.font = `${px}px ${font}`;
  return measureContext.measureText(text).width;
}

/** The text within `width` px: as it is, or cut in the middle (…), its start and end kept. */
function elided(text: string, px: number, width: number): string {
  if (textWidth(text, px) <= width) return text;
  const chars = [...text];
  const cut = (keep: number) => chars.slice(0, Math.ceil(keep / 2)).join('') + '…' + chars.slice(chars.length - Math.floor(keep / 2)).join('');
  let lo = 0, hi = chars.length - 1;  // the most characters kept that fit
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (textWidth(cut(mid), px) <= width) lo = mid;
    else hi = mid - 1;
  }
  return cut(lo);
}

/** The line under the heading: the project, the period and the loop, within `width` px. Names
 *  too long for it are cut in the middle, the longer one first, so that the line still says which
 *  period and loop it shows; the document's title keeps them whole. */
function subtitle(p: GradeProfile, px: number, width: number): string {
  const prefix = '事業名 : ', gap = '　　', suffix = `　　管網 NO${p.loop}${p.open ? '（枝線）' : ''}`;
  let project = shown(p.project), period = shown(p.periodName);
  const free = width - textWidth(prefix + gap + suffix, px);
  let projectWidth = textWidth(project, px), periodWidth = textWidth(period, px);
  if (projectWidth + periodWidth > free) {
    const half = free / 2;
    if (projectWidth <= half) periodWidth = free - projectWidth;
    else if (periodWidth <= half) projectWidth = free - periodWidth;
    else projectWidth = periodWidth = half;
    project = elided(project, px, projectWidth);
    period = elided(period, px, periodWidth);
  }
  return prefix + project + gap + period + suffix;
}

function text(x: number, y: number, content: string, px: number, anchor: 'start' | 'middle' | 'end',
              extra = ''): string {
  return `<text x="${n(x)}" y="${n(y)}" font-size="${px}" text-anchor="${anchor}" dominant-baseline="central"${extra}>${escape(content)}</text>`;
}

function polyline(a: Axes, corners: [number, number][], colour: string, width: number, dash: string,
                  role: string): string {
  const coords = corners.map(([distance, level]) => at(a, distance, level).map(n).join(',')).join(' ');
  return `<polyline class="${role}" points="${coords}" fill="none" stroke="${colour}" stroke-width="${width}"` +
    ` stroke-linecap="round" stroke-linejoin="round"${dash ? ` stroke-dasharray="${dash}"` : ''}/>`;
}

export function profileTitle(p: GradeProfile): string {
  return `動水勾配線図　${shown(p.project)}　${shown(p.periodName)}　管網 NO${p.loop}`;
}

export function profileSvg(profile: GradeProfile): string {
  const a = axesFor(profile);
  const out: string[] = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}" font-family='${font}'>`);
  out.push(`<title>${escape(profileTitle(profile))}</title>`);
  out.push(`<rect width="${W}" height="${H}" fill="#fff"/>`);
  out.push(text(W / 2, 39, '動 水 勾 配 線 図', 22, 'middle', ' font-weight="bold"'));
  out.push(text(W / 2, 69, subtitle(profile, 14, W - 2 * 24), 14, 'middle'));

  // Grid and the elevation axis.
  const yDecimals = decimalsOf(a.yStep);
  for (let y = a.yMin; y <= a.yMax + a.yStep * 1e-6; y += a.yStep) {
    const [, py] = at(a, 0, y);
    out.push(`<line x1="${plot.left}" y1="${n(py)}" x2="${right}" y2="${n(py)}" stroke="${gridColour}" stroke-width="0.8"/>`);
    out.push(text(plot.left - 8, py, y.toFixed(yDecimals), 12, 'end'));
  }
  out.push(`<rect x="${plot.left}" y="${plot.top}" width="${plot.width}" height="${plot.height}" fill="none" stroke="#000" stroke-width="1.2"/>`);
  out.push(`<text transform="translate(${plot.left - 76},${plot.top + plot.height / 2}) rotate(-90)" font-size="13" text-anchor="middle" dominant-baseline="central">標高 (m)</text>`);

  // Node names and distances under the points: across when they fit, otherwise upright.
  const whole = profile.points.every((p) => p.distance === Math.floor(p.distance));
  const distanceText = (d: number) => d.toFixed(whole ? 0 : 1);
  let widest = 0, closest = Infinity;
  profile.points.forEach((p, k) => {
    widest = Math.max(widest, textWidth(shown(p.name), 12), textWidth(distanceText(p.distance), 12));
    if (k > 0) closest = Math.min(closest, at(a, p.distance, 0)[0] - at(a, profile.points[k - 1].distance, 0)[0]);
  });
  const upright = widest + 6 > closest;
  const row = upright ? 64 : 22;
  const top = bottom + 8;
  const captionEnd = plot.left - 8 - (upright ? 0 : widest / 2);
  out.push(text(captionEnd, top + (upright ? row : 18) / 2, '節点', 12, 'end'));
  out.push(text(captionEnd, top + row + (upright ? row : 18) / 2, '追加距離(m)', 12, 'end'));
  for (const p of profile.points) {
    const [x, y] = at(a, p.distance, p.ground);
    out.push(`<line x1="${n(x)}" y1="${n(y)}" x2="${n(x)}" y2="${bottom}" stroke="#aaaaaa" stroke-width="0.8" stroke-dasharray="1,2"/>`);
    out.push(`<line x1="${n(x)}" y1="${bottom}" x2="${n(x)}" y2="${bottom + 5}" stroke="#000"/>`);
    [shown(p.name), distanceText(p.distance)].forEach((t, r) => {
      // Upright, a name longer than its row is cut in the middle.
      if (upright)
        out.push(`<text transform="translate(${n(x)},${n(top + r * row + 4)}) rotate(-90)" font-size="12" text-anchor="end" dominant-baseline="central">${escape(elided(t, 12, row - 4))}</text>`);
      else out.push(text(x, top + r * row + 9, t, 12, 'middle'));
    });
  }

  // The ground through the points; the grade and the static level as their lines, with the
  // steps at pumps and valves.
  out.push(polyline(a, profile.points.map((p) => [p.distance, p.ground]), ground, 2.0, '', 'ground'));
  out.push(polyline(a, profile.staticLine, statics, 1.6, '6,3', 'static-level'));
  out.push(polyline(a, profile.gradeLine, grade, 2.2, '', 'grade'));
  for (const p of profile.points) {
    const [x, y] = at(a, p.distance, p.grade);
    out.push(`<circle cx="${n(x)}" cy="${n(y)}" r="3" fill="#fff" stroke="${grade}"/>`);
  }

  // Pumps point up, valves down, with their head changes.
  // The mark stands halfway up the step of the grade at the device's node, the label beside
  // it, clear of the lines.
  for (const d of profile.devices) {
    const p = profile.points[d.point];
    if (!p) continue;
    const levels = profile.gradeLine.filter(([distance]) => distance === p.distance).map(([, level]) => level);
    const middle = levels.length ? (Math.min(...levels) + Math.max(...levels)) / 2 : p.grade;
    const [x, y] = at(a, p.distance, middle);
    const s = d.pump ? -1 : 1;
    const colour = d.pump ? pump : valve;
    out.push(`<polygon class="${d.pump ? 'pump' : 'valve'}" points="${n(x - 7)},${n(y - s * 6)} ${n(x + 7)},${n(y - s * 6)} ${n(x)},${n(y + s * 7)}" fill="${colour}" stroke="${colour}"/>`);
    const label = `${d.pump ? 'ポンプ ' : '減圧弁 '}${d.headChange > 0 ? '+' : ''}${numberText(d.headChange)} m`;
    const width = textWidth(label, 12) + 4;
    const left = x + width + 14 > right ? x - 12 - width : x + 12;
    out.push(`<rect x="${n(left)}" y="${n(y - 8)}" width="${n(width)}" height="16" fill="#fff" fill-opacity="0.86"/>`);
    out.push(text(left + 2, y, label, 12, 'start', ` font-weight="bold" fill="${colour}"`));
  }

  // Legend.
  let lx = right - 330;
  const ly = plot.top - 18;
  for (const [label, colour, dash] of [['動水位', grade, ''], ['静水位', statics, '6,3'], ['地盤高', ground, '']]) {
    out.push(`<path d="M${lx},${ly} h30" stroke="${colour}" stroke-width="2"${dash ? ` stroke-dasharray="${dash}"` : ''}/>`);
    out.push(text(lx + 36, ly, label, 12, 'start'));
    lx += 110;
  }
  if (profile.devices.length) out.push(text(plot.left, ly, '▲ ブースターポンプ　▼ 減圧弁', 12, 'start'));
  out.push('</svg>');
  return out.join('\n');
}
