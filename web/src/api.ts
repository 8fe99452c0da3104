// The script API of the page, window.zef: runs of the calculation in a worker.
import ZefWorker from './worker.ts?worker&inline';
import type { CallOp, DesignProgress, DesignRequest, DesignResult, FromWorker, PeriodResults, RunResult,
  ToWorker } from './protocol';
import { callOptions } from './protocol';

export interface RunOptions {
  /** "yes" (like zef --yes) or one answer a question (true はい, false いいえ); a question
   *  beyond the list is answered いいえ, as at the end of the terminal's input. */
  answers?: 'yes' | boolean[];
  /** The data file's name, as the causes of failures name it. */
  name?: string;
  /** The report's encoding, as zef --report-encoding. */
  encoding?: 'cp932' | 'utf-8';
  /** Called with every progress line as the run appends it. */
  onProgress?: (line: string) => void;
}

const decoder = new TextDecoder();

/** A member of `target` that is the text of `bytes` (UTF-8), decoded when it is first read. */
function lazyMember<T>(target: object, key: string, bytes: Uint8Array | undefined, make: (text: string) => T) {
  let value: T | undefined;
  Object.defineProperty(target, key, {
    enumerable: true,
    get: () => (value ??= make(bytes ? decoder.decode(bytes) : '')),
  });
}

/** The result of a run from the worker's reply: the long texts (the report as text, the
 *  transcript) are decoded when first read, the periods' results asked of the module when
 *  first loaded, so that a result costs only what is used of it. */
function runResult(json: string, blobs: Record<string, Uint8Array>, engine: ZefEngine): RunResult {
  const reply = JSON.parse(json);
  const run: number = reply.run;
  delete reply.blobs;
  delete reply.run;
  const result = { ...reply, report: blobs.report ?? new Uint8Array() };
  const asText = (text: string) => text;
  lazyMember(result, 'reportText', blobs.reportText, asText);
  lazyMember(result, 'transcript', blobs.transcript, asText);
  result.periods = (reply.periods as { period: number; name: string }[]).map((summary, k) => {
    let loading: Promise<PeriodResults> | undefined;
    let loaded: PeriodResults | null = null;
    const period = {
      ...summary,
      load: () => (loading ??= engine.loadPeriod(run, k).then((p) => (loaded = p))),
      get loaded() {
        return loaded;
      },
    };
    // A period kept alone keeps its result, and so its run's cases in the module.
    owners.set(period, result);
    return period;
  });
  let released = false;
  result.release = () => {
    if (released || !run) return;
    released = true;
    kept.unregister(result);
    engine.release(run);
  };
  if (run) kept.register(result, { engine, run }, result);
  return result as RunResult;
}

const owners = new WeakMap<object, object>();
/** Lets the module drop a run's cases once nothing refers to its result any more. */
const kept = new FinalizationRegistry<{ engine: ZefEngine; run: number }>(({ engine, run }) => engine.release(run));

export interface DesignOptions extends Partial<Omit<DesignRequest, 'bytes' | 'start'>> {
  minHead: number;
  /** Called with the search's state at most every 50 ms, and at each new best design. */
  onProgress?: (progress: DesignProgress) => void;
}

/** A least-cost design under way: its result, and a stop that keeps the best design so far. */
export interface DesignRun {
  result: Promise<DesignResult>;
  /** Ends the search; the result is then the best design found so far, finished and checked
   *  (or a failure that says no design was found yet). */
  stop(): void;
}

/** The reply of zef_design as a result. */
function designResult(json: any, blobs: Record<string, Uint8Array>): DesignResult {
  delete json.blobs;
  return { ...json, data: blobs.data ?? new Uint8Array(), report: blobs.report ?? new Uint8Array() };
}

/** One operation in a worker of its own, ended when it is done. */
function callAlone(message: Extract<ToWorker, { op: 'design' }>,
                   onProgress: (progress: DesignProgress) => void) {
  const worker = new ZefWorker();
  const done = new Promise<{ json: any; blobs: Record<string, Uint8Array> }>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<FromWorker>) => {
      const m = event.data;
      if (m.type === 'designProgress') onProgress(m.progress);
      else if (m.type === 'done') resolve({ json: JSON.parse(m.json), blobs: m.blobs });
      else if (m.type === 'error') reject(new Error(m.message));
    };
    worker.onerror = (event) => reject(new Error(event.message || 'worker failed'));
    worker.postMessage(message, [message.request.bytes.buffer]);
  });
  done.finally(() => worker.terminate()).catch(() => undefined);
  return { done, end: () => worker.terminate() };
}

interface Pending {
  // A run's result, or the reply of another operation as it came: JSON and named blobs.
  resolve: (result: any) => void;
  raw?: boolean;
  reject: (error: Error) => void;
  onProgress?: (line: string) => void;
}

export class ZefEngine {
  private worker: Worker | null = null;
  private nextId = 1;
  private pending = new Map<number, Pending>();

  private start(): Worker {
    if (this.worker) return this.worker;
    const worker = new ZefWorker();
    worker.onmessage = (event: MessageEvent<FromWorker>) => {
      const message = event.data;
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      if (message.type === 'progress') {
        for (const line of message.lines) waiting.onProgress?.(line);
        return;
      }
      if (message.type === 'designProgress') return;  // designs run in workers of their own
      this.pending.delete(message.id);
      if (message.type === 'error') {
        waiting.reject(new Error(message.message));
        return;
      }
      if (waiting.raw) {
        waiting.resolve({ json: JSON.parse(message.json), blobs: message.blobs });
        return;
      }
      waiting.resolve(runResult(message.json, message.blobs, this));
    };
    worker.onerror = (event) => {
      for (const waiting of this.pending.values()) waiting.reject(new Error(event.message || 'worker failed'));
      this.pending.clear();
      this.worker?.terminate();
      this.worker = null;
    };
    this.worker = worker;
    return worker;
  }

  /** One of the other operations of the module, in the worker after the runs before it. */
  call(op: CallOp, options: string, bytes: Uint8Array):
      Promise<{ json: any; blobs: Record<string, Uint8Array> }> {
    const id = this.nextId++;
    const worker = this.start();
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, raw: true });
      worker.postMessage({ id, op, request: { options, bytes: bytes.slice() } });
    });
  }

  /** The k-th period (from 0) of a kept run, its results and tables made now. */
  async loadPeriod(run: number, k: number): Promise<PeriodResults> {
    const { json, blobs } = await this.call('period', callOptions({ run: String(run), index: String(k) }), new Uint8Array());
    if (json.error) throw new Error(json.error);
    const text = (name: string) => decoder.decode(blobs[name] ?? new Uint8Array());
    const results = JSON.parse(text('results'));
    return { period: json.period, name: json.name, results, nodesCsv: text('nodesCsv'), pipesCsv: text('pipesCsv'),
      profiles: results.profiles };
  }

  /** Lets the module drop a kept run's cases (a worker started since holds none). */
  release(run: number) {
    if (!this.worker) return;
    void this.call('release', callOptions({ run: String(run) }), new Uint8Array()).catch(() => undefined);
  }

  /** The least-cost design of the data file (as zef --design on one thread), in a worker of its
   *  own: the editor's calls go on meanwhile. A stop ends that worker, since the search does not
   *  look at messages while it runs, and finishes the best design it last told of in another. */
  design(bytes: Uint8Array, options: DesignOptions): DesignRun {
    const request: DesignRequest = {
      name: options.name ?? 'RAV.DAT', bytes: bytes.slice(), minHead: options.minHead,
      maxVelocity: options.maxVelocity ?? 0, evaluations: options.evaluations ?? 20000, seed: options.seed ?? 1,
    };
    let best: number[] | null = null;
    const seen: [number, number | null][] = [];
    let state: 'searching' | 'stopped' | 'ended' = 'searching';
    const search = callAlone({ id: this.nextId++, op: 'design', request: { ...request, bytes: request.bytes.slice() } },
      (progress) => {
        if (state !== 'searching') return;
        if (progress.best) best = progress.best;
        seen.push([progress.evaluations, progress.cost]);
        options.onProgress?.(progress);
      });
    let finishWith!: (result: Promise<DesignResult>) => void;
    const result = new Promise<DesignResult>((resolve, reject) => {
      finishWith = (p) => p.then(resolve, reject);
      search.done.then((reply) => {
        if (state !== 'searching') return;
        state = 'ended';
        resolve(designResult(reply.json, reply.blobs));
      }, (error) => {
        if (state === 'searching') reject(error);
      });
    });
    return {
      result,
      stop: () => {
        if (state !== 'searching') return;
        state = 'stopped';
        search.end();
        const reached = seen.at(-1)?.[0] ?? 0;
        if (!best) {
          finishWith(Promise.resolve({ status: 1, cause: '最低有効水頭を満たす口径の組み合わせが見つかる前に止めました',
            ruleCost: 0, bestCost: 0, repairs: 0, evaluations: reached, links: [], progress: seen,
            data: new Uint8Array(), report: new Uint8Array() }));
          return;
        }
        // The best design the search told of, finished and checked without searching further;
        // the result says how far the search had come.
        const finish = callAlone({ id: this.nextId++, op: 'design', request: { ...request, start: best } }, () => {});
        finishWith(finish.done.then(({ json, blobs }) =>
          ({ ...designResult(json, blobs), evaluations: reached, progress: seen })));
      },
    };
  }

  /** Runs the data file; resolves with zef's exit status, transcript and report. */
  run(bytes: Uint8Array | ArrayBuffer, options: RunOptions = {}): Promise<RunResult> {
    const data = bytes instanceof Uint8Array ? bytes.slice() : new Uint8Array(bytes.slice(0));
    const id = this.nextId++;
    const worker = this.start();
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress: options.onProgress });
      worker.postMessage({
        id,
        op: 'run',
        request: {
          name: options.name ?? 'RAV.DAT',
          bytes: data,
          answers: options.answers ?? [],
          encoding: options.encoding ?? 'cp932',
          progress: options.onProgress !== undefined,
          keep: id,
        },
      });
    });
  }
}
