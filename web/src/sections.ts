// The sections of a data file as the editor shows them: their titles, and the names and units
// of their fields as the program's echo and the sample's comments name them. Which fields a
// section has, and how many, comes from the core's field map; this only names them.
import type { ZefDocument } from './document';
import type { SectionKey } from './core';

export interface Column {
  label: string;
  unit?: string;
  /** What the value means, shown when the pointer rests on the label. */
  hint?: string;
}

/** How a section is shown: one record as a form, one list of values as a row of cells, or a
 *  table of records (rows that can be added, removed and moved when `rows` is set). */
export type Layout = 'form' | 'list' | 'table';

export interface SectionInfo {
  /** The section's name in the core's layout (its number comes from there). */
  key: SectionKey;
  title: string;
  layout: Layout;
  /** Rows can be added, removed and moved (the counts follow). */
  rows?: boolean;
  /** The columns of its rows (or of its one record), from the document's counts. */
  columns(doc: ZefDocument): Column[];
  /** When the section is read, as the list of sections says. */
  presentWhen?: string;
}

const fixed = (columns: Column[]) => () => columns;
const numbered = (prefix: string, n: number, unit?: string): Column[] =>
  Array.from({ length: Math.max(0, n) }, (_, k) => ({ label: `${prefix}${k + 1}`, unit }));

function periodNames(doc: ZefDocument): string[] {
  const n = doc.count('puddlingDays') + 1;
  return Array.from({ length: n }, (_, p) => doc.field(doc.S.titles, 1, p + 2)?.text || (p === 0 ? '普通期' : `${p}日目`));
}
function pipeTypeNames(doc: ZefDocument): string[] {
  const n = doc.count('pipeTypes');
  return Array.from({ length: n }, (_, t) => doc.field(doc.S.pipeTypeNames, 1, t + 1)?.text || `管種${t + 1}`);
}
function soilNames(doc: ZefDocument): string[] {
  const n = doc.count('soils');
  return Array.from({ length: n }, (_, s) => doc.field(doc.S.soilNames, 1, s + 1)?.text || `土壌${s + 1}`);
}
function diameterRows(doc: ZefDocument): Column[] {
  const n = doc.count('diameterRows');
  return Array.from({ length: n }, (_, r) => ({ label: `口径 ${doc.field(doc.S.prices, r + 1, 1)?.text ?? r + 1}`, unit: 'mm' }));
}
const perSoil = (unit: string) => (doc: ZefDocument) => soilNames(doc).map((label) => ({ label, unit }));
const perType = (unit?: string) => (doc: ZefDocument) => pipeTypeNames(doc).map((label) => ({ label, unit }));
const perPeriod = (unit: string) => (doc: ZefDocument) => periodNames(doc).map((label) => ({ label, unit }));

export const sections: SectionInfo[] = [
  {
    key: 'control', title: '制御パラメータ', layout: 'form', columns: fixed([
      { label: '管種', hint: '管種の数（0〜10）' },
      { label: 'パイプ', hint: '口径と単価表の行数' },
      { label: '流量', hint: '0＝面積と減水深から計算　1＝節点ごとに期別の流量を入力　その他＝両方を読み、面積から計算' },
      { label: '管口', hint: '0＝口径を設計する（仮口径の表を読む）　その他＝管路構成の口径を使う' },
      { label: '検討', unit: 'mm', hint: '仮口径の下限' },
      { label: '最小', unit: 'mm', hint: '設計する管の最小口径（0＝なし）' },
      { label: '経過', hint: '0＝途中経過を表示しない' },
      { label: '印刷', hint: '計算書の表 1＝節点表と管路表　2＝管網表　3＝すべて　4＝節点表と管網表　5＝なし' },
      { label: '調書', hint: '0 以外＝日数別給水量一覧表を出力' },
      { label: 'チエ', hint: '0 以外＝入力データを表示' },
      { label: '配管', hint: '未使用（表示のみ）' },
      { label: '結果', hint: '1＝出力結果.txt へ　その他＝プリンタへ' },
    ]),
  },
  {
    key: 'general', title: '一般パラメータ', layout: 'form', columns: fixed([
      { label: '計算', unit: 'm', hint: '計算精度（閉合誤差の許容値）' },
      { label: '高水', unit: 'm', hint: '水源の高水位' },
      { label: '低水', unit: 'm', hint: '水源の低水位' },
      { label: '資料', unit: '日', hint: '代かき日数（期別の数は これ＋1）' },
      { label: '雑給', hint: '雑給水の種類数' },
      { label: '減圧', hint: '加減圧節点の数' },
    ]),
  },
  {
    key: 'demand', title: '需要パラメータ', layout: 'form', columns: fixed([
      { label: '散水', hint: '用水効率（減水深から求めた水量をこの値で割る）' },
      { label: '管水', hint: '管理用水の扱い' },
      { label: '副水', hint: '副水源の数' },
      { label: '土壌', hint: '土壌の種類数' },
    ]),
  },
  { key: 'soilNames', title: '土壌名', layout: 'list', presentWhen: '流量が 1 でないとき', columns: (doc) => numbered('土壌', doc.count('soils')) },
  { key: 'puddlingDepths', title: '代かき減水深', layout: 'list', presentWhen: '流量が 1 でないとき', columns: perSoil('mm/日') },
  { key: 'managementDepths', title: '管理減水深', layout: 'list', presentWhen: '流量が 1 でないとき', columns: perSoil('mm/日') },
  { key: 'normalDepths', title: '普通期減水深', layout: 'list', presentWhen: '流量が 1 でないとき', columns: perSoil('mm/日') },
  {
    key: 'subSources', title: '副水源', layout: 'table', rows: true, presentWhen: '副水が 0 でないとき',
    columns: (doc) => [{ label: '節点名' }, ...perPeriod('L/s')(doc)],
  },
  {
    key: 'titles', title: '事業名と期別名', layout: 'list',
    columns: (doc) => [{ label: '事業名' }, ...periodNames(doc).map((_, p) => ({ label: p === 0 ? '普通期' : `代かき${p}日目` }))],
  },
  { key: 'pipeTypeNames', title: '管種名', layout: 'list', columns: (doc) => numbered('管種', doc.count('pipeTypes')) },
  { key: 'cValues', title: 'Ｃ値（流速係数）', layout: 'list', columns: perType() },
  { key: 'typeMinDiameters', title: 'ＤMin（管種を適用する最小口径、この値以上）', layout: 'list', columns: perType('mm') },
  { key: 'typeMaxDiameters', title: 'ＤMax（管種を適用する最大口径、この値未満）', layout: 'list', columns: perType('mm') },
  {
    key: 'prices', title: '口径と単価', layout: 'table',
    columns: (doc) => [{ label: '口径', unit: 'mm' }, { label: '管種なし', unit: '円/m' }, ...perType('円/m')(doc)],
  },
  { key: 'bandMinDiameters', title: 'Ｄmin（口径丸め範囲の下限）', layout: 'list', presentWhen: '管口が 0 のとき', columns: diameterRows },
  { key: 'bandMaxDiameters', title: 'Ｄmax（口径丸め範囲の上限）', layout: 'list', presentWhen: '管口が 0 のとき', columns: diameterRows },
  { key: 'tentativeDiameters', title: '仮口径', layout: 'list', presentWhen: '管口が 0 のとき', columns: perPeriod('mm') },
  { key: 'tentativeGradients', title: '仮動水勾配', layout: 'list', presentWhen: '管口が 0 のとき', columns: perPeriod('‰') },
  {
    key: 'topology', title: '管路構成', layout: 'table', rows: true, columns: fixed([
      { label: '節点', hint: '節点名（E で終わり）' },
      ...numbered('後続点', 3),
      ...numbered('口径', 3, 'mm').map((c) => ({ ...c, hint: '1＝設計する管　10 以上＝固定口径　0＝管なし' })),
      ...numbered('距離', 3, 'm'),
      ...numbered('管種', 3).map((c) => ({ ...c, hint: '0＝口径で決める' })),
      { label: '入', hint: 'この節点に入る区間の数' },
      { label: '出', hint: 'この節点から出る区間の数' },
    ]),
  },
  { key: 'loops', title: '管網構成', layout: 'table', rows: true, columns: () => [] },
  {
    key: 'nodeAreas', title: '節点面積', layout: 'table', rows: true, presentWhen: '流量が 1 でないとき', columns: fixed([
      { label: '節点' }, { label: '面積', unit: 'm2' }, { label: '地盤高ＧＨ', unit: 'm' },
      { label: '日数', hint: '代かき日（0＝なし）' }, { label: '土壌', hint: '土壌番号' },
    ]),
  },
  {
    key: 'nodeFlows', title: '節点期別流量', layout: 'table', rows: true, presentWhen: '流量が 0 でないとき',
    columns: (doc) => [{ label: '節点' }, { label: '地盤高ＧＨ', unit: 'm' }, ...perPeriod('L/s')(doc)],
  },
  {
    key: 'miscCategories', title: '雑給水の種類と原単位', layout: 'table', rows: true, presentWhen: '流量が 1 でなく雑給が 0 でないとき',
    columns: fixed([{ label: '種類' }, { label: '原単位', unit: 'L/日' }]),
  },
  {
    key: 'miscUnits', title: '節点別の雑給水の数', layout: 'table', rows: true, presentWhen: '流量が 1 でなく雑給が 0 でないとき',
    columns: (doc) => [{ label: '節点' }, ...doc.rows(doc.S.miscCategories).map((r) => ({ label: doc.field(doc.S.miscCategories, r, 1)?.text || `種類${r}` }))],
  },
  {
    key: 'pressureNodes', title: '加減圧節点', layout: 'table', rows: true, presentWhen: '減圧が 0 でないとき',
    columns: fixed([{ label: '節点' }, { label: '加減圧', unit: 'm', hint: '正＝ブースターポンプ　負＝減圧弁' }]),
  },
];

/** The sections with their numbers from the document's layout, in file order. */
export function numberedSections(doc: ZefDocument): Array<SectionInfo & { number: number }> {
  return sections.map((info) => ({ ...info, number: doc.S[info.key] })).sort((a, b) => a.number - b.number);
}
export const sectionInfo = (doc: ZefDocument, n: number) => sections.find((info) => doc.S[info.key] === n)!;
