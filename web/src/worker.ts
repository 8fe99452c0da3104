// The worker that runs the calculation: the WebAssembly module of the C++ core, one
// operation at a time, progress lines sent as the run appends them.
/// <reference lib="webworker" />
import createZefModule from '../generated/zef-web.mjs';
import sampleUrl from '../../examples/RAV.DAT?inline';
import { designOptions, runOptions, type DesignProgress, type FromWorker, type ToWorker } from './protocol';

interface ZefModule {
  HEAPU8: Uint8Array;
  onProgress?: (line: string) => void;
  onDesignProgress?: (evaluations: number, cost: number | null) => void;
  onDesignImproved?: (design: number[], cost: number) => void;
  _zef_alloc(size: number): number;
  _zef_free(pointer: number): void;
  _zef_run(options: number, data: number, size: number): void;
  _zef_check(options: number, data: number, size: number): void;
  _zef_encode(options: number, data: number, size: number): void;
  _zef_design(options: number, data: number, size: number): void;
  _zef_period(options: number, data: number, size: number): void;
  _zef_release(options: number, data: number, size: number): void;
  _zef_reply_json(): number;
  _zef_reply_json_size(): number;
}

let module: Promise<ZefModule> | null = null;
/** Milliseconds between two batches of progress lines. */
const kProgressInterval = 50;
const utf8 = new TextEncoder();
const decoder = new TextDecoder();

/** Runs of the sample made while the worker has nothing to do, once the module has started: the
 *  browser first compiles the module's code quickly and compiles it well only once it has run a
 *  while, so that without them the first run of a large project takes several times as long as
 *  the next. They wait until no operation has come for kQuiet ms; one that comes meanwhile
 *  waits for one of them at most. */
const kWarmRuns = 12;
const kQuiet = 250;
let warmRuns = -1;
let lastOperation = 0;
function warmUp(m: ZefModule) {
  if (warmRuns >= 0) return;
  warmRuns = 0;
  const base64 = sampleUrl.slice(sampleUrl.indexOf(',') + 1);
  const sample = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const options = runOptions({ name: 'RAV.DAT', answers: 'yes', encoding: 'cp932', progress: false, keep: 0 });
  const next = () => {
    const quiet = performance.now() - lastOperation;
    if (quiet < kQuiet) {
      setTimeout(next, kQuiet - quiet);
      return;
    }
    if (warmRuns++ >= kWarmRuns) return;
    try {
      call(m, m._zef_run.bind(m), options, sample);
      call(m, m._zef_check.bind(m), 'name=RAV.DAT', sample);
    } catch {
      return;  // a module that stopped is made anew by the next operation
    }
    setTimeout(next);
  };
  setTimeout(next, kQuiet);
}

function post(message: FromWorker, transfer: Transferable[] = []) {
  (self as unknown as DedicatedWorkerGlobalScope).postMessage(message, transfer);
}

function copyIn(m: ZefModule, bytes: Uint8Array): number {
  const pointer = m._zef_alloc(bytes.length);
  m.HEAPU8.set(bytes, pointer);
  return pointer;
}

/** Calls one operation of the module and reads its reply: JSON and named blobs. */
function call(m: ZefModule, entry: (options: number, data: number, size: number) => void, options: string,
              bytes: Uint8Array) {
  const optionsPointer = copyIn(m, utf8.encode(options + '\0'));
  const dataPointer = copyIn(m, bytes);
  try {
    entry(optionsPointer, dataPointer, bytes.length);
  } finally {
    m._zef_free(optionsPointer);
    m._zef_free(dataPointer);
  }
  const jsonStart = m._zef_reply_json();
  const json = decoder.decode(m.HEAPU8.subarray(jsonStart, jsonStart + m._zef_reply_json_size()));
  // Each blob copied once out of the module's memory (at the address the reply gives), into a
  // buffer of its own that the page takes over.
  const blobs: Record<string, Uint8Array> = {};
  for (const [name, [address, size]] of Object.entries(JSON.parse(json).blobs as Record<string, [number, number]>))
    blobs[name] = m.HEAPU8.slice(address, address + size);
  return { json, blobs };
}

/** A least-cost design: its progress to the page at most every kProgressInterval ms, and at
 *  once with each new best design, so that a search stopped by ending this worker can be
 *  finished from the best design the page holds. */
function design(m: ZefModule, id: number, request: Extract<ToWorker, { op: 'design' }>['request']) {
  let sent = 0;
  let pending: DesignProgress | null = null;
  const flush = () => {
    if (pending) post({ id, type: 'designProgress', progress: pending });
    pending = null;
    sent = performance.now();
  };
  m.onDesignProgress = (evaluations, cost) => {
    pending = { ...pending, evaluations, cost };
    if (performance.now() - sent >= kProgressInterval) flush();
  };
  m.onDesignImproved = (best, cost) => {
    pending = { evaluations: pending?.evaluations ?? 0, cost, best };
    flush();
  };
  let reply;
  try {
    reply = call(m, m._zef_design.bind(m), designOptions(request), request.bytes);
  } finally {
    flush();
    m.onDesignProgress = m.onDesignImproved = undefined;
  }
  post({ id, type: 'done', ...reply }, Object.values(reply.blobs).map((b) => b.buffer));
}

self.onmessage = async (event: MessageEvent<ToWorker>) => {
  const message = event.data;
  const { id } = message;
  try {
    module ??= createZefModule({}) as Promise<ZefModule>;
    const m = await module;
    // A design has a worker of its own, ended after it: no runs to warm it.
    if (message.op === 'design') {
      design(m, id, message.request);
      return;
    }
    warmUp(m);
    lastOperation = performance.now();
    if (message.op !== 'run') {
      const entry = { check: m._zef_check, encode: m._zef_encode, period: m._zef_period, release: m._zef_release }[message.op];
      const { json, blobs } = call(m, entry.bind(m), message.request.options, message.request.bytes);
      post({ id, type: 'done', json, blobs }, Object.values(blobs).map((b) => b.buffer));
      return;
    }
    const request = message.request;
    // Progress lines go to the page in batches, one every kProgressInterval ms: a message for
    // every line would cost a long run more than its calculation.
    let lines: string[] = [];
    let sent = performance.now();
    const flush = () => {
      if (lines.length) post({ id, type: 'progress', lines });
      lines = [];
      sent = performance.now();
    };
    m.onProgress = (line) => {
      lines.push(line);
      if (performance.now() - sent >= kProgressInterval) flush();
    };
    let reply;
    try {
      reply = call(m, m._zef_run.bind(m), runOptions(request), request.bytes);
    } finally {
      flush();
      m.onProgress = undefined;
    }
    post({ id, type: 'done', ...reply }, Object.values(reply.blobs).map((b) => b.buffer));
  } catch (error) {
    module = null;  // a module that stopped on a fault is made anew for the next run
    post({ id, type: 'error', message: String(error) });
  } finally {
    lastOperation = performance.now();
  }
};
