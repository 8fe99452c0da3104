// Geometry of the schematic's links: Graphviz's splines, chains of cubic Bézier pieces.

type Point = [number, number];

/** The point of the cubic piece from points[k] at parameter t, and the direction there. */
function onPiece(points: Point[], k: number, t: number): { at: Point; heading: Point } {
  const [p0, p1, p2, p3] = points.slice(k, k + 4), u = 1 - t;
  const w = [u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t];
  const d = [u * u, 2 * u * t, t * t];
  const axis = (i: 0 | 1) => ({
    at: w[0] * p0[i] + w[1] * p1[i] + w[2] * p2[i] + w[3] * p3[i],
    heading: d[0] * (p1[i] - p0[i]) + d[1] * (p2[i] - p1[i]) + d[2] * (p3[i] - p2[i]),
  });
  const x = axis(0), y = axis(1);
  return { at: [x.at, y.at], heading: [x.heading, y.heading] };
}

/** The point halfway along a chain of cubic pieces (a start, then three points a piece), by
 *  length, and the direction there in degrees; null for a chain of no length. */
export function splineMiddle(points: Point[]): { x: number; y: number; angle: number } | null {
  const steps = 16;
  // The chain as short straight pieces, each with the length along the chain at its end.
  const samples: { k: number; t: number; from: Point; to: Point; end: number }[] = [];
  let length = 0;
  for (let k = 0; k + 3 < points.length; k += 3) {
    let from = points[k];
    for (let i = 1; i <= steps; ++i) {
      const to = onPiece(points, k, i / steps).at;
      length += Math.hypot(to[0] - from[0], to[1] - from[1]);
      samples.push({ k, t: i / steps, from, to, end: length });
      from = to;
    }
  }
  if (!(length > 0)) return null;
  const s = samples.find((p) => p.end >= length / 2)!;
  const chord: Point = [s.to[0] - s.from[0], s.to[1] - s.from[1]];
  const back = (s.end - length / 2) / Math.hypot(...chord);
  const { heading } = onPiece(points, s.k, s.t - back / steps);
  // Where the piece has no direction of its own (control points on its end), the chord's.
  const [dx, dy] = Math.hypot(...heading) > 1e-9 ? heading : chord;
  return { x: s.to[0] - chord[0] * back, y: s.to[1] - chord[1] * back, angle: (Math.atan2(dy, dx) * 180) / Math.PI };
}
