// What the editor asks of the C++ core in the worker: the checker's findings (as zef --check
// gives them), the field map of a data file (which bytes are which field of which section, as
// the readers read them) and text in the file's code page.
import type { ZefEngine } from './api';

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

export interface FieldMap {
  encoding: 'cp932' | 'utf-8';
  byteOrderMark: boolean;
  sections: SectionRecord[];
  fields: FieldRecord[];
}

type RawField = [number, number, number, number, number, number, number, string, number | null];

export class Core {
  constructor(private engine: ZefEngine) {}

  private static options(values: Record<string, string>): string {
    // One option a line: a line end in a value would start another.
    return Object.entries(values).map(([k, v]) => `${k}=${v.replace(/[\r\n]/g, ' ')}`).join('\n');
  }

  /** The checker's findings, in the order zef --check lists them, and its summary of them
   *  ("警告 1 件", or "問題はありません"). */
  async check(bytes: Uint8Array, name = 'RAV.DAT'): Promise<{ findings: Finding[]; summary: string }> {
    const reply = await this.engine.call('check', Core.options({ name }), bytes);
    return { findings: reply.json.findings as Finding[], summary: reply.json.summary as string };
  }

  async fields(bytes: Uint8Array, name = 'RAV.DAT'): Promise<FieldMap> {
    const reply = await this.engine.call('fields', Core.options({ name }), bytes);
    const json = reply.json;
    const fields = (json.fields as RawField[]).map(([section, row, field, begin, end, line, flags, text, value]) => ({
      section, row, field, begin, end, line, text, value,
      quoted: (flags & 1) !== 0,
      slot: flags & 2 ? 'number' : flags & 4 ? 'untyped' : 'text',
    }) as FieldRecord);
    return { encoding: json.encoding, byteOrderMark: json.byteOrderMark, sections: json.sections, fields };
  }

  /** Text in the code page of a data file; fails when a character has no code there. */
  async encode(text: string, encoding: 'cp932' | 'utf-8'): Promise<Uint8Array> {
    if (encoding === 'utf-8') return new TextEncoder().encode(text);
    const reply = await this.engine.call('encode', Core.options({ encoding }), new TextEncoder().encode(text));
    if (!reply.json.lossless) throw new Error(`「${text}」には Shift_JIS で書けない文字があります`);
    return reply.blobs.bytes;
  }
}
