// Messages between the page and the worker that runs the calculation module.

/** What one run asks: the data file's bytes and name, and how the questions are answered. */
export interface RunRequest {
  name: string;
  bytes: Uint8Array;
  /** "yes" answers はい to every question; otherwise one answer a question, in order. */
  answers: 'yes' | boolean[];
  encoding: 'cp932' | 'utf-8';
  /** Whether the page wants the progress lines. */
  progress: boolean;
}

/** The other operations of the module: the check of a data file (zef_check), its field map
 *  (zef_fields), and text in a data file's code page (zef_encode). */
export interface CallRequest {
  options: string;
  bytes: Uint8Array;
}
export type CallOp = 'check' | 'fields' | 'encode';

export type ToWorker = { id: number; op: 'run'; request: RunRequest } | { id: number; op: CallOp; request: CallRequest };

export type FromWorker =
  | { id: number; type: 'progress'; lines: string[] }
  | { id: number; type: 'done'; json: string; blobs: Record<string, Uint8Array> }
  | { id: number; type: 'error'; message: string };

export interface ProfilePoint {
  name: string;
  distance: number;
  grade: number;
  ground: number;
  staticLevel: number;
}
export interface ProfileDevice {
  point: number;
  pump: boolean;
  headChange: number;
}
export interface GradeProfile {
  project: string;
  period: number;
  periodName: string;
  loop: number;
  open: boolean;
  points: ProfilePoint[];
  devices: ProfileDevice[];
  /** The grade and the static level as drawn: corners [distance, level]; a level that changes
   *  at a node (a pump, a valve) is two corners at one distance. */
  gradeLine: [number, number][];
  staticLine: [number, number][];
}
export interface PeriodResults {
  period: number;
  name: string;
  nodesCsv: string;
  pipesCsv: string;
  profiles: GradeProfile[];
}
export interface Dialog {
  text: string;
  kind: number;
  answer: number;
}

/** The result of zef.run. */
export interface RunResult {
  /** Exit status as zef gives it: 0 completed, 1 failed, 3 declined. */
  status: number;
  /** Standard output of zef. */
  transcript: string;
  /** The report as zef --output writes it; empty when it was never created. */
  report: Uint8Array;
  /** The report as text (the file decoded, or the lines meant for the printer). */
  reportText: string;
  reportCreated: boolean;
  printed: boolean;
  pageStarts: number[];
  questions: number;
  unanswered: boolean;
  dialogs: Dialog[];
  cause: string;
  periods: PeriodResults[];
}
