// The schematic's dragged positions by node name, and the layout file `<data file>.layout.json`
// that takes them to another computer. Node names are the data file's texts: a name such as
// __proto__ or toString is a key like any other, so the positions are kept in objects without a
// prototype. A file that is not a layout file is refused whole, with its cause.

export interface Layout {
  /** Node positions the user dragged, by node name. */
  nodes: Record<string, [number, number]>;
}

/** The positions in an object of their own, without a prototype. */
export function positions(from: Record<string, [number, number]> = {}): Record<string, [number, number]> {
  const out: Record<string, [number, number]> = Object.create(null);
  for (const [name, at] of Object.entries(from)) out[name] = at;
  return out;
}

/** The name of the layout file of a data file. */
export const layoutFileName = (dataName: string) => `${dataName}.layout.json`;

/** Farthest a position may lie from the drawing's origin (Graphviz's points; a drawing of the
 *  largest network is a few thousand across). */
const kFarthest = 1e6;

/** A layout file's positions; fails with the cause in Japanese when the text is not a layout
 *  file: not JSON, not marked as one (zefLayout: 1), no nodes, or a node whose position is not
 *  a pair of numbers. */
export function parseLayout(text: string): Layout {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error('配置ファイルではありません（JSON として読めません）');
  }
  const file = json as { zefLayout?: unknown; nodes?: unknown } | null;
  if (typeof file !== 'object' || file === null || Array.isArray(file) || file.zefLayout !== 1)
    throw new Error('配置ファイルではありません（"zefLayout": 1 がありません）');
  const nodes = file.nodes;
  if (typeof nodes !== 'object' || nodes === null || Array.isArray(nodes))
    throw new Error('配置ファイルではありません（nodes がありません）');
  const out = positions();
  for (const [name, at] of Object.entries(nodes)) {
    if (!(Array.isArray(at) && at.length === 2 && at.every((v) => typeof v === 'number' && Math.abs(v) <= kFarthest)))
      throw new Error(`節点「${name}」の位置が座標の組 [x, y] ではありません`);
    out[name] = [at[0], at[1]];
  }
  return { nodes: out };
}
