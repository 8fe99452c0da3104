// The script API of the page, window.zef: runs of the calculation in a worker.
import ZefWorker from './worker.ts?worker&inline';
import type { CallOp, FromWorker, PeriodResults, RunResult } from './protocol';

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
 *  transcript, the tables and profiles of the periods) are decoded when first read, so that
 *  a result costs only what is used of it. */
function runResult(json: string, blobs: Record<string, Uint8Array>): RunResult {
  const reply = JSON.parse(json);
  delete reply.blobs;
  const result = { ...reply, report: blobs.report ?? new Uint8Array() };
  const asText = (text: string) => text;
  lazyMember(result, 'reportText', blobs.reportText, asText);
  lazyMember(result, 'transcript', blobs.transcript, asText);
  (result.periods as object[]).forEach((period, k) => {
    lazyMember(period, 'results', blobs[`periods.${k}.results`], (text) => JSON.parse(text));
    lazyMember(period, 'nodesCsv', blobs[`periods.${k}.nodesCsv`], asText);
    lazyMember(period, 'pipesCsv', blobs[`periods.${k}.pipesCsv`], asText);
    Object.defineProperty(period, 'profiles', { enumerable: true, get: () => (period as PeriodResults).results.profiles });
  });
  return result as RunResult;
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
      this.pending.delete(message.id);
      if (message.type === 'error') {
        waiting.reject(new Error(message.message));
        return;
      }
      if (waiting.raw) {
        waiting.resolve({ json: JSON.parse(message.json), blobs: message.blobs });
        return;
      }
      waiting.resolve(runResult(message.json, message.blobs));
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
        },
      });
    });
  }
}
