// Files the page hands to the user: a download under the given name, named after the data file
// so that two projects' files never take each other's name.

/** The name of a file made from the data file `dataFile`: its name without folders and
 *  extension, then the parts, joined by "_" ("RAV.DAT", ["出力結果"], "txt" → RAV_出力結果.txt). */
export function downloadName(dataFile: string, parts: string[], extension: string): string {
  const base = dataFile.split(/[\\/]/).pop() ?? '';
  const stem = base.includes('.') ? base.slice(0, base.lastIndexOf('.')) : base;
  return `${[stem || 'zef', ...parts].join('_')}.${extension}`;
}

export function download(bytes: Uint8Array | string | Blob, name: string, type: string) {
  const blob = bytes instanceof Blob ? bytes : new Blob([typeof bytes === 'string' ? bytes : new Uint8Array(bytes)], { type });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
