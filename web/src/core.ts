// What the editor asks of the C++ core in the worker: the checker's findings (as zef --check
// gives them), the field map of a data file (which bytes are which field of which section, as
// the readers read them) and text in the file's code page.
import type { ZefEngine } from './api';
import { callOptions } from './protocol';

/** A finding of the check of the data file. */
export interface Finding {
  /** The data file's line (0 when it concerns no single line). */
  line: number;
  level: '注意' | '警告' | 'エラー';
  /** The section being read, as the findings name it ("管路構成"), or empty. */
  section: string;
  message: string;
  /** The line zef --check prints for it. */
  text: string;
}

/** A data field as its section's reader read it. */
export interface FieldRecord {
  section: number;
  row: number;
  field: number;
  /** Bytes [begin, end) of the file, a quoted field with its quotes. */
  begin: number;
  end: number;
  line: number;
  quoted: boolean;
  slot: 'text' | 'number' | 'untyped';
  /** The text as read. */
  text: string;
  /** The number read, for a number slot. */
  value: number | null;
}

export interface SectionRecord {
  section: number;
  name: string;
  /** Where its comment text begins (just after the section before it). */
  begin: number;
  markerBegin: number;
  markerEnd: number;
  markerLine: number;
}

/** The sections by the names the code uses them. */
export type SectionKey = 'control' | 'general' | 'demand' | 'soilNames' | 'puddlingDepths' | 'managementDepths'
  | 'normalDepths' | 'subSources' | 'titles' | 'pipeTypeNames' | 'cValues' | 'typeMinDiameters' | 'typeMaxDiameters'
  | 'prices' | 'bandMinDiameters' | 'bandMaxDiameters' | 'tentativeDiameters' | 'tentativeGradients' | 'topology'
  | 'loops' | 'nodeAreas' | 'nodeFlows' | 'miscCategories' | 'miscUnits' | 'pressureNodes';
/** The parameter fields that size other sections. */
export type CountKey = 'pipeTypes' | 'diameterRows' | 'flowKind' | 'puddlingDays' | 'miscCategories' | 'pressureNodes'
  | 'subSources' | 'soils';

/** What the core says of the file layout: section numbers by name, and the count fields
 *  ([section, row, field, the section whose rows it counts or 0]). */
export interface Layout {
  sections: Partial<Record<SectionKey, number>>;
  counts: Partial<Record<CountKey, [number, number, number, number]>>;
}

export interface FieldMap {
  encoding: 'cp932' | 'utf-8';
  byteOrderMark: boolean;
  layout: Layout;
  sections: SectionRecord[];
  fields: FieldRecord[];
}

type RawField = [number, number, number, number, number, number, number, string, number | null];

/** The field map as the module gives it (a field a compact array) with named members. */
export function fieldMapOf(json: { encoding: FieldMap['encoding']; byteOrderMark: boolean; layout: Layout; sections: SectionRecord[];
                                   fields: RawField[] }): FieldMap {
  const fields = json.fields.map(([section, row, field, begin, end, line, flags, text, value]) => ({
    section, row, field, begin, end, line, text, value,
    quoted: (flags & 1) !== 0,
    slot: flags & 2 ? 'number' : flags & 4 ? 'untyped' : 'text',
  }) as FieldRecord);
  return { encoding: json.encoding, byteOrderMark: json.byteOrderMark, layout: json.layout, sections: json.sections, fields };
}

/** One reading of a data file: its field map, and what the checker found in it. */
export interface Reading {
  map: FieldMap;
  findings: Finding[];
  /** The checker's summary ("警告 1 件", or "問題はありません"). */
  summary: string;
  /** The message that shows the findings to the user, as the core words it; null without any. */
  notice: FindingsNotice | null;
}

export interface FindingsNotice {
  title: string;
  text: string;
  /** The findings, one a line. */
  list: string;
}

export class Core {
  constructor(private engine: ZefEngine) {}

  /** The data file read once: the checker's findings, in the order zef --check lists them, and
   *  the field map of the same reading. */
  async read(bytes: Uint8Array, name = 'RAV.DAT'): Promise<Reading> {
    const reply = await this.engine.call('check', callOptions({ name }), bytes);
    return { map: fieldMapOf(reply.json.fields), findings: reply.json.findings as Finding[],
      summary: reply.json.summary as string, notice: reply.json.notice as FindingsNotice | null };
  }

  /** Text in the code page of a data file; fails when a character has no code there. */
  async encode(text: string, encoding: 'cp932' | 'utf-8'): Promise<Uint8Array> {
    if (encoding === 'utf-8') return new TextEncoder().encode(text);
    const reply = await this.engine.call('encode', callOptions({ encoding }), new TextEncoder().encode(text));
    if (!reply.json.lossless) throw new Error(`「${text}」には Shift_JIS で書けない文字があります`);
    return reply.blobs.bytes;
  }
}
