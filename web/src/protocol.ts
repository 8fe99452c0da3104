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
  /** A number above 0: the module keeps the run's cases under it, for their periods' tables
   *  (zef_period). */
  keep: number;
}

/** The other operations of the module: the check of a data file with its field map from the
 *  same reading (zef_check), text in a data file's code page (zef_encode), a period of a kept
 *  run with its tables (zef_period) and the end of a kept run (zef_release). */
export interface CallRequest {
  options: string;
  bytes: Uint8Array;
}
export type CallOp = 'check' | 'encode' | 'period' | 'release';

/** The options text of a call: one `key=value` a line (a line end in a value becomes a blank,
 *  since it would start another option). */
export function callOptions(values: Record<string, string>): string {
  return Object.entries(values).map(([k, v]) => `${k}=${v.replace(/[\r\n]/g, ' ')}`).join('\n');
}

/** The options text of a run: the answers as one character a question ("1" はい, "0" いいえ)
 *  or "yes" for はい to every question. */
export function runOptions(request: Omit<RunRequest, 'bytes'>): string {
  const answers = request.answers === 'yes' ? 'yes' : request.answers.map((a) => (a ? '1' : '0')).join('');
  return callOptions({ name: request.name, answers, encoding: request.encoding, progress: request.progress ? '1' : '0',
    keep: String(request.keep) });
}

/** What a least-cost design asks (zef_design): the data file, the minimum effective head (m),
 *  the velocity limit (m/s, 0 for none), the budget of hydraulic evaluations and the seed; with
 *  `start` (a design the search told of) no search, that design finished and checked. */
export interface DesignRequest {
  name: string;
  bytes: Uint8Array;
  minHead: number;
  maxVelocity: number;
  evaluations: number;
  seed: number;
  start?: number[];
}

/** The options text of a design. */
export function designOptions(request: Omit<DesignRequest, 'bytes'>): string {
  return callOptions({
    name: request.name, minHead: String(request.minHead), maxVelocity: String(request.maxVelocity),
    evaluations: String(request.evaluations), seed: String(request.seed), progress: '1',
    ...(request.start ? { start: request.start.join(',') } : {}),
  });
}

export type ToWorker =
  | { id: number; op: 'run'; request: RunRequest }
  | { id: number; op: CallOp; request: CallRequest }
  | { id: number; op: 'design'; request: DesignRequest };

/** The search's state: the evaluations so far, the best cost (null before a design meets every
 *  constraint) and, when it is new, the best design (one size index a link of the problem). */
export interface DesignProgress {
  evaluations: number;
  cost: number | null;
  best?: number[];
}

export type FromWorker =
  | { id: number; type: 'progress'; lines: string[] }
  | { id: number; type: 'designProgress'; progress: DesignProgress }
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
/** A node of a case's results, in the report's units. A node that no loop pipe reaches has no
 *  row in the node table, and no grade or heads. */
export interface NodeResult {
  name: string;
  groundM: number;
  demandLps: number;
  hasRow: boolean;
  gradeM?: number;
  effectiveHeadM?: number;
  staticHeadM?: number;
}
/** A loop pipe of a case's results, in the report's units; flow and head loss are signed in the
 *  loop's walking direction. */
export interface PipeResult {
  loop: number;
  position: number;
  from: string;
  to: string;
  link: number;
  pipeType: string;
  diameterMm: number;
  cValue: number;
  lengthM: number;
  flowLps: number;
  velocityMps: number;
  gradientPerMille: number;
  headLossM: number;
  lossTotalM: number;
  /** The booster pump or reducing valve at the downstream node of the pipe's link. */
  device: 'pump' | 'valve' | null;
  deviceLabel: string;
  headChangeM: number;
}
/** The results of one final-pass case, as the core gives them. */
export interface CaseResults {
  period: number;
  name: string;
  nodes: NodeResult[];
  pipes: PipeResult[];
  profiles: GradeProfile[];
}
export interface PeriodResults {
  period: number;
  name: string;
  /** The case's results with named values. */
  results: CaseResults;
  /** The node and pipe tables as zef --csv writes them, for download. */
  nodesCsv: string;
  pipesCsv: string;
  profiles: GradeProfile[];
}
/** A final-pass case of a run: its period, and its results made by the module when they are
 *  first asked for (a run of a large project spends less than half its time when its periods'
 *  tables are not all made at its end). */
export interface RunPeriod {
  period: number;
  name: string;
  /** The period's results and tables; the same promise every time. */
  load(): Promise<PeriodResults>;
  /** The results once load() has given them, null before. */
  readonly loaded: PeriodResults | null;
}
/** What the run told the user, in order: what the check of the data file found, a question
 *  with its answer, or the end of the run with its message. `line`: the progress lines the run
 *  had appended before it. */
export interface RunEvent {
  type: 'findings' | 'question' | 'completed' | 'failed' | 'declined';
  text: string;
  title: string;
  line: number;
  /** A question's answer (true はい), and whether it lay beyond the answers given. */
  answer?: boolean;
  unanswered?: boolean;
  /** A failure's cause; what a declined run did with the report; the findings' list. */
  detail?: string;
  /** Where a completed run wrote its report and exports. */
  outputs?: { what: string; where: string }[];
  /** Whose findings: the check of the data file, or the check of the run's own results. */
  source?: 'dataFile' | 'results';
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
  events: RunEvent[];
  cause: string;
  periods: RunPeriod[];
  /** Lets the module drop the run's cases; a period not loaded before cannot be loaded after.
   *  The module keeps the cases of the latest four runs at most, and drops a run's by itself
   *  once the result is no longer referenced. */
  release(): void;
}

/** A designed link: its nodes, the data file's line and diameter fields ([section, row, field]),
 *  the rule's and the least-cost diameters (mm) and their construction costs (yen). */
export interface DesignedLink {
  from: string;
  to: string;
  line: number;
  ruleDiameter: number;
  bestDiameter: number;
  ruleCost: number;
  bestCost: number;
  fields: [number, number, number][];
}

/** The result of a least-cost design: status 0 designed (costs as the calculation gives them),
 *  1 failed with its cause; the designed data file and 設計結果.txt as bytes. */
export interface DesignResult {
  status: number;
  cause: string;
  ruleCost: number;
  bestCost: number;
  repairs: number;
  evaluations: number;
  links: DesignedLink[];
  /** [evaluations, best cost or null] after each batch. */
  progress: [number, number | null][];
  data: Uint8Array;
  report: Uint8Array;
}
