// The page's modules that need neither a browser nor the WebAssembly module: the byte splicing
// of the editor's document, the options of the calls to the module, the field map as the page
// reads it, numbers as the report rounds them, the middle of a link's spline, and the layout file.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { compiled } from './compiled.mjs';

const { document: doc, protocol, core, numbers, download, spline, 'layout-file': layoutFile } =
  compiled('document', 'protocol', 'core', 'numbers', 'download', 'spline', 'layout-file');
const bytes = (text) => new TextEncoder().encode(text);
const text = (b) => new TextDecoder().decode(b);

/** A stand-in for the module's reading, for a file of comma-separated fields (no quotes): every
 *  line a row of section 1, every field with its bytes. */
const fakeCore = {
  reads: 0,
  async read(data) {
    ++this.reads;
    const fields = [];
    let row = 0;
    for (let start = 0; start < data.length; ++row) {
      let end = data.indexOf(0x0a, start);
      if (end < 0) end = data.length;
      const lineEnd = data[end - 1] === 0x0d ? end - 1 : end;
      let begin = start;
      for (let field = 1; begin <= lineEnd; ++field) {
        let stop = data.indexOf(0x2c, begin);
        if (stop < 0 || stop > lineEnd) stop = lineEnd;
        fields.push({ section: 1, row: row + 1, field, begin, end: stop, line: row + 1, quoted: false, slot: 'text',
          text: text(data.subarray(begin, stop)), value: null });
        begin = stop + 1;
      }
      start = end + 1;
    }
    return { map: { encoding: 'utf-8', byteOrderMark: false, sections: [], fields }, findings: [], summary: '問題はありません', notice: null };
  },
  async encode(t) {
    return bytes(t);
  },
};

test('splices: bytes replaced in order, overlapping ones refused', () => {
  const data = bytes('0123456789');
  const cases = [
    { splices: [[2, 4, 'ab']], want: '01ab456789' },
    { splices: [[8, 10, ''], [0, 1, 'xyz']], want: 'xyz1234567' },
    { splices: [[5, 5, '-']], want: '01234-56789' },
  ];
  for (const { splices, want } of cases)
    assert.equal(text(doc.spliced(data, splices.map(([start, end, t]) => ({ start, end, bytes: bytes(t) })))), want);
  assert.throws(() => doc.spliced(data, [{ start: 1, end: 4, bytes: bytes('') }, { start: 3, end: 5, bytes: bytes('') }]));
});

test("a new row's cell is quoted when its text holds a comma or blanks at its ends", () => {
  for (const [t, want] of [['DCIP', 'DCIP'], ['a,b', '"a,b"'], [' a', '" a"'], ['a b', 'a b']])
    assert.equal(doc.cell(t), want);
  assert.throws(() => doc.cell('a"b'), doc.EditError);
});

test("an edit changes exactly its field's bytes, keeps the line ends, reads the file once, undoes and redoes", async () => {
  const file = 'A,10,x\r\nB,20,y\r\n';
  fakeCore.reads = 0;
  const d = await doc.ZefDocument.open(fakeCore, bytes(file), 'T.DAT');
  assert.equal(fakeCore.reads, 1, 'one reading gives the fields and the findings');
  await d.set(1, 2, 2, '250');
  assert.equal(text(d.bytes()), 'A,10,x\r\nB,250,y\r\n');
  assert.equal(fakeCore.reads, 2);
  assert.equal(d.field(1, 2, 3).text, 'y', 'the fields after it moved with it');
  await d.set(1, 1, 3, 'p,q');
  assert.equal(text(d.bytes()), 'A,10,"p,q"\r\nB,250,y\r\n');
  assert.equal(await d.undo(), true);
  assert.equal(text(d.bytes()), 'A,10,x\r\nB,250,y\r\n');
  assert.equal(await d.undo(), true);
  assert.equal(text(d.bytes()), file);
  assert.equal(await d.undo(), false);
  assert.equal(await d.redo(), true);
  assert.equal(text(d.bytes()), 'A,10,x\r\nB,250,y\r\n');
  // Typing into one field is one step of undo.
  for (const t of ['1', '12', '123']) await d.set(1, 1, 2, t, { merge: true });
  assert.equal(text(d.bytes()), 'A,123,x\r\nB,250,y\r\n');
  await d.undo();
  assert.equal(text(d.bytes()), 'A,10,x\r\nB,250,y\r\n');
  await assert.rejects(d.set(1, 9, 1, 'z'), doc.EditError);
  // The same text again (Enter, then the cell's change event) is no edit: no reading, no step.
  const reads = fakeCore.reads, before = text(d.bytes());
  await d.set(1, 2, 2, '250');
  assert.equal(text(d.bytes()), before);
  assert.equal(fakeCore.reads, reads);
  await d.undo();
  assert.equal(text(d.bytes()), file, 'the one step before it undone');
});

test("a document's rows in order and each row's fields in field order, whatever order the map lists them in", async () => {
  const shuffled = {
    async read(data) {
      const { map, ...rest } = await fakeCore.read(data);
      // The readers' order reversed, and a second section whose rows interleave with the first.
      const extra = [3, 1, 2].map((row) => ({ ...map.fields[0], section: 2, row, field: 1, text: `s${row}` }));
      return { ...rest, map: { ...map, fields: [...map.fields].reverse().concat(extra) } };
    },
    encode: fakeCore.encode,
  };
  const d = await doc.ZefDocument.open(shuffled, bytes('A,1\nB,2,3\nC\n'), 'T.DAT');
  assert.deepEqual(d.rows(1), [1, 2, 3]);
  assert.deepEqual(d.rows(2), [1, 2, 3]);
  assert.deepEqual(d.rows(9), []);
  assert.deepEqual(d.rowFields(1, 2).map((f) => f.text), ['B', '2', '3']);
  assert.deepEqual(d.rowFields(2, 3).map((f) => f.text), ['s3']);
  assert.deepEqual(d.rowFields(1, 7), []);
  // What a caller does with the lists does not change the document's.
  d.rowFields(1, 2).pop();
  d.rows(1).pop();
  assert.equal(d.rowFields(1, 2).length, 3);
  assert.equal(d.rows(1).length, 3);
  // An edit reads the file anew: the rows follow it.
  await d.set(1, 3, 1, 'C2');
  assert.deepEqual(d.rowFields(1, 3).map((f) => f.text), ['C2']);
});

test("the middle of a link's spline by length, and the direction there", () => {
  const close = (a, b, what) => assert.ok(Math.abs(a - b) < 0.05, `${what}: ${a} against ${b}`);
  const cases = [
    // A straight piece with its control points a third of the way along.
    { points: [[0, 0], [10, 0], [20, 0], [30, 0]], want: { x: 15, y: 0, angle: 0 } },
    // A straight line between two nodes (control points on the ends): the middle by length, not by t.
    { points: [[0, 0], [0, 0], [0, 40], [0, 40]], want: { x: 0, y: 20, angle: 90 } },
    // Two pieces, the first three times as long: the middle lies in the first.
    { points: [[0, 0], [10, 0], [20, 0], [30, 0], [30, -10 / 3], [30, -20 / 3], [30, -10]], want: { x: 20, y: 0, angle: 0 } },
    // A symmetric arch: the middle at its top, heading right to left.
    { points: [[20, 0], [20, 20], [0, 20], [0, 0]], want: { x: 10, y: 15, angle: 180 } },
  ];
  for (const { points, want } of cases) {
    const got = spline.splineMiddle(points);
    for (const k of ['x', 'y', 'angle']) close(got[k], want[k], `${JSON.stringify(points)} ${k}`);
  }
  assert.equal(spline.splineMiddle([[5, 5], [5, 5], [5, 5], [5, 5]]), null, 'a chain of no length');
});

test('the options of a run and of a call: one key a line, no line end inside a value', () => {
  const cases = [
    { answers: 'yes', want: 'answers=yes' },
    { answers: [], want: 'answers=' },
    { answers: [true, false, true], want: 'answers=101' },
  ];
  for (const { answers, want } of cases) {
    const lines = protocol.runOptions({ name: 'A\r\nB.DAT', answers, encoding: 'cp932', progress: true, keep: 7 }).split('\n');
    assert.deepEqual(lines, ['name=A  B.DAT', want, 'encoding=cp932', 'progress=1', 'keep=7']);
  }
  assert.equal(protocol.callOptions({ name: 'x', encoding: 'utf-8' }), 'name=x\nencoding=utf-8');
});

test('the field map: the flags of a field as named members, the layout as the core gives it', () => {
  const layout = { sections: { control: 1, topology: 19 }, counts: { subSources: [3, 1, 3, 8] } };
  const map = core.fieldMapOf({
    encoding: 'cp932', byteOrderMark: false, layout, sections: [],
    fields: [[19, 2, 8, 100, 103, 30, 2, '240', 240], [10, 1, 2, 5, 11, 12, 1, 'DCIP', null], [1, 1, 4, 0, 1, 8, 4, 'B', null]],
  });
  assert.deepEqual(map.fields.map((f) => [f.section, f.row, f.field, f.begin, f.end, f.line, f.quoted, f.slot]),
    [[19, 2, 8, 100, 103, 30, false, 'number'], [10, 1, 2, 5, 11, 12, true, 'text'], [1, 1, 4, 0, 1, 8, false, 'untyped']]);
  assert.equal(map.fields[0].value, 240);
  assert.deepEqual(map.layout, layout);
});

test('numbers as the report rounds them: 7 significant digits of a Single first, then half away from zero', () => {
  const cases = [
    [Math.fround(29.4), 3, '29.400'],
    [Math.fround(24.519001), 3, '24.519'],
    [0.0625, 3, '0.063'],
    [-0.0625, 3, '-0.063'],
    [-0.0004, 3, '0.000'],
    [Math.fround(0.0005), 3, '0.001'],
    [Math.fround(1.0004), 3, '1.000'],
    // 1.0004999 as a Single is 1.00049996…, 1.000500 to 7 digits, which rounds up.
    [Math.fround(1.0004999), 3, '1.001'],
    // 9.9994999 to 7 digits is 9.999500, which rounds up.
    [Math.fround(9.9994999), 3, '10.000'],
    [Math.fround(649.5), 0, '650'],
    [Math.fround(130), 0, '130'],
    [0, 2, '0.00'],
    [Math.fround(1234567.8), 1, '1234568.0'],
    // A Single given as its shortest text: 56.755497 is the Single 56.75549697…, 56.75550 to
    // 7 digits.
    [56.755497, 3, '56.756'],
  ];
  for (const [value, decimals, want] of cases) assert.equal(numbers.reportFixed(value, decimals), want, `${value}`);
  // A Double keeps 15 digits: no rounding at the seventh.
  assert.equal(numbers.reportFixed(9.9994999, 3, 'double'), '9.999');
});

test("a Single's shortest text reads back as the same Single", () => {
  for (const v of [0.1, 29.4, 24.519001, 69.800004, 1e-7, 3.4e38, -2.5]) {
    const t = numbers.singleText(v);
    assert.equal(Math.fround(Number(t)), Math.fround(v), t);
    assert.ok(t.replace(/^-|e.*$/g, '').replace('.', '').replace(/^0+/, '').length <= 9, t);
  }
  assert.equal(numbers.singleText(Math.fround(29.4)), '29.4');
});

test('downloads are named after the data file', () => {
  const cases = [
    ['RAV.DAT', ['出力結果'], 'txt', 'RAV_出力結果.txt'],
    ['RAV.DAT', ['期別4', '節点'], 'csv', 'RAV_期別4_節点.csv'],
    ['C:\\data\\用水.v2.dat', ['期別0', '管路'], 'csv', '用水.v2_期別0_管路.csv'],
    ['dir/NOEXT', ['出力結果'], 'txt', 'NOEXT_出力結果.txt'],
  ];
  for (const [file, parts, ext, want] of cases) assert.equal(download.downloadName(file, parts, ext), want, file);
});

test('a number joined to text as the report writes it: 7 significant digits of a Single, no trailing zeros', () => {
  const cases = [[12.876, '12.876'], [-0.306, '-0.306'], [-6.93, '-6.93'], [0, '0'], [-0, '0'], [-45, '-45'],
    [Math.fround(1 / 3), '0.3333333'], [1234567.8, '1234568']];
  for (const [value, want] of cases) assert.equal(numbers.numberText(value), want, String(value));
});

// A layout file is read whole or refused with its cause; node names are keys like any other,
// those of Object's own members too.
test('the layout file: positions by any node name, a file that is not one refused with its cause', () => {
  const { parseLayout, positions } = layoutFile;
  const names = { toString: [3, 4], constructor: [5, 6], '<img src=x onerror=alert(1)>': [7, 8.5] };
  // As JSON.stringify writes an object literal's "__proto__" only when it is its own key.
  const text = `{"zefLayout": 1, "dataFile": "RAV.DAT", "nodes": {"__proto__": [1, 2], ${JSON.stringify(names).slice(1)}}`;
  const read = parseLayout(text);
  assert.deepEqual(Object.keys(read.nodes).sort(), ['__proto__', ...Object.keys(names)].sort());
  assert.deepEqual(read.nodes.toString, [3, 4]);
  // A name nobody dragged has no position, whatever Object's members are called.
  for (const name of ['valueOf', 'hasOwnProperty', 'length', '0']) assert.equal(read.nodes[name], undefined, name);
  assert.deepEqual(read.nodes['__proto__'], [1, 2]);
  assert.equal(Object.getPrototypeOf(read.nodes), null);
  // Saved again, the file holds the same positions.
  assert.deepEqual(parseLayout(JSON.stringify({ zefLayout: 1, nodes: read.nodes })).nodes, read.nodes);
  const copy = positions(read.nodes);
  copy['__proto__'] = [9, 9];
  assert.deepEqual(Object.keys(copy).length, 4);
  assert.deepEqual(read.nodes['__proto__'], [1, 2], 'a copy of its own');

  const refused = [
    ['', /JSON として読めません/],
    ['<html><body>layout</body></html>', /JSON として読めません/],
    ['[1, 2]', /"zefLayout": 1 がありません/],
    ['{"nodes": {"1": [1, 2]}}', /"zefLayout": 1 がありません/],
    ['{"zefLayout": 2, "nodes": {}}', /"zefLayout": 1 がありません/],
    ['{"zefLayout": 1}', /nodes がありません/],
    ['{"zefLayout": 1, "nodes": [[1, 2]]}', /nodes がありません/],
    ['{"zefLayout": 1, "nodes": {"1": [1, 2], "2": [1]}}', /節点「2」の位置が座標の組/],
    ['{"zefLayout": 1, "nodes": {"1": ["1", 2]}}', /節点「1」の位置が座標の組/],
    ['{"zefLayout": 1, "nodes": {"1": [1, 2, 3]}}', /節点「1」の位置が座標の組/],
    ['{"zefLayout": 1, "nodes": {"1": {"x": 1, "y": 2}}}', /節点「1」の位置が座標の組/],
    ['{"zefLayout": 1, "nodes": {"1": [1e300, 2]}}', /節点「1」の位置が座標の組/],
  ];
  for (const [file, cause] of refused) assert.throws(() => parseLayout(file), cause, file);
  assert.deepEqual(Object.keys(parseLayout('{"zefLayout": 1, "nodes": {}}').nodes), []);
});
