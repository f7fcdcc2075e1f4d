// The nets of the figure, as stereonet/core/geometry.h draws them, and
// their inverses: a direction at angle theta from the downward vertical
// lands at r = R sqrt(2) sin(theta / 2) on the equal-area (Lambert, Schmidt)
// net and at r = R tan(theta / 2) on the equal-angle (stereographic, Wulff)
// net, at its azimuth clockwise from north. Positions here are in radii of
// the primitive circle, east and north of its centre. The upper-hemisphere
// net shows the downward axis of a datum turned by 180 degrees.

const degree = Math.PI / 180;

export function reduced(angle) {
  const a = angle % 360;
  return a < 0 ? a + 360 : a;
}

// The downward axis (trend, plunge in degrees) under a point of the net, or
// null outside the primitive circle.
export function axisAt(net, east, north) {
  const rho = Math.hypot(east, north);
  if (rho > 1) return null;
  const theta = net.projection === 'equal-angle'
    ? 2 * Math.atan(rho)
    : 2 * Math.asin(Math.min(1, rho / Math.SQRT2));
  let trend = rho === 0 ? 0 : reduced(Math.atan2(east, north) / degree);
  if (net.hemisphere === 'upper') trend = reduced(trend + 180);
  return { trend, plunge: 90 - theta / degree };
}

// Where a downward axis lands on the net.
export function pointOf(net, trend, plunge) {
  const theta = (90 - plunge) * degree;
  const rho = net.projection === 'equal-angle' ? Math.tan(theta / 2) : Math.SQRT2 * Math.sin(theta / 2);
  const azimuth = (net.hemisphere === 'upper' ? trend + 180 : trend) * degree;
  return { east: rho * Math.sin(azimuth), north: rho * Math.cos(azimuth) };
}

// The plane whose pole is the axis.
export function planeOfPole(axis) {
  return { dipDirection: reduced(axis.trend + 180), dip: 90 - axis.plunge };
}

// Unit vectors: x east, y north, z down.
export function vectorOf(trend, plunge) {
  const t = trend * degree;
  const p = plunge * degree;
  return [Math.cos(p) * Math.sin(t), Math.cos(p) * Math.cos(t), Math.sin(p)];
}

export function axisOfVector(v) {
  let [x, y, z] = v;
  if (z < 0) { x = -x; y = -y; z = -z; }
  const length = Math.hypot(x, y, z);
  return { trend: reduced(Math.atan2(x, y) / degree), plunge: Math.asin(Math.min(1, z / length)) / degree };
}

// The angle between two axes, either end of each, in degrees.
export function axialAngle(a, b) {
  const u = vectorOf(a.trend, a.plunge);
  const v = vectorOf(b.trend, b.plunge);
  const dot = Math.abs(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
  return Math.acos(Math.min(1, dot)) / degree;
}

// The small circle of the given angle about an axis, as runs of net
// positions (broken where the circle crosses the primitive).
export function smallCircle(net, axis, angle, steps = 180) {
  const a = vectorOf(axis.trend, axis.plunge);
  const helper = Math.abs(a[2]) < 0.9 ? [0, 0, 1] : [1, 0, 0];
  const cross = (p, q) => [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]];
  const unit = (p) => { const l = Math.hypot(...p); return p.map((c) => c / l); };
  const u = unit(cross(a, helper));
  const v = cross(a, u);
  const c = Math.cos(angle * degree);
  const s = Math.sin(angle * degree);
  const runs = [];
  let run = [];
  let lastSide = null;
  for (let i = 0; i <= steps; ++i) {
    const t = (2 * Math.PI * i) / steps;
    const p = [0, 1, 2].map((k) => c * a[k] + s * (Math.cos(t) * u[k] + Math.sin(t) * v[k]));
    const side = p[2] >= 0;
    if (lastSide !== null && side !== lastSide && run.length) { runs.push(run); run = []; }
    lastSide = side;
    const axisHere = axisOfVector(p);
    run.push(pointOf(net, axisHere.trend, axisHere.plunge));
  }
  if (run.length) runs.push(run);
  return runs;
}
