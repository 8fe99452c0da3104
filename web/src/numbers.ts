// Numbers shown as the report prints them: a Single first to its 7 significant digits (a
// Double to 15), that decimal text then rounded half away from zero to the column's digits
// after the point.

/** The digits of |x| to `significant` digits, and how many of them stand before the point. */
function decimalDigits(x: number, significant: number): { digits: number[]; point: number } {
  const [mantissa, exponent] = Math.abs(x).toExponential(significant - 1).split('e');
  return { digits: [...mantissa.replace('.', '')].map(Number), point: Number(exponent) + 1 };
}

/** `value` with `decimals` digits after the point, as the report rounds it; `kind` says
 *  whether the value is held as a Single (taken as the Single nearest it) or a Double. */
export function reportFixed(value: number, decimals: number, kind: 'single' | 'double' = 'single'): string {
  if (!Number.isFinite(value)) return String(value);
  if (value === 0) return (0).toFixed(decimals);
  const { digits, point } = kind === 'single' ? decimalDigits(Math.fround(value), 7) : decimalDigits(value, 15);
  // Whole digits and decimals kept, as one integer of digits (most significant first).
  const keep = point + decimals;
  let kept: number[] = keep <= 0 ? [] : digits.slice(0, keep);
  while (kept.length < keep) kept.push(0);
  if (keep >= 0 && (digits[keep] ?? 0) >= 5) {
    let k = kept.length - 1;
    for (; k >= 0 && kept[k] === 9; --k) kept[k] = 0;
    if (k >= 0) ++kept[k];
    else kept.unshift(1);
  }
  const width = decimals + 1;
  while (kept.length < width) kept.unshift(0);
  const text = kept.join('');
  const whole = text.slice(0, text.length - decimals);
  const body = decimals > 0 ? `${whole}.${text.slice(text.length - decimals)}` : whole;
  return value < 0 && /[1-9]/.test(body) ? `-${body}` : body;
}

/** The shortest decimal text that reads back as the same Single. */
export function singleText(value: number): string {
  const single = Math.fround(value);
  for (let p = 1; p < 9; ++p) {
    const text = single.toPrecision(p);
    if (Math.fround(Number(text)) === single) return String(Number(text));
  }
  return String(single);
}

/** A value of the run's results as the report shows it: a Single comes in the results as its
 *  shortest text, a Double with its own digits. */
export function resultText(value: number, decimals: number): string {
  return reportFixed(value, decimals, Number(singleText(value)) === value ? 'single' : 'double');
}
