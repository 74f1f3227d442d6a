// The real sky against an independent computation: Io's eclipses and occultations from the
// npm package astronomia (the complete VSOP87 series for the Earth and Jupiter, Lieske's E5 in
// full as Meeus gives it in ch. 44, Meeus's own reduction to the view from the Earth or the
// Sun), compared with the program's events (build/release/web_reference sky) over 1600-2400.
//
//   NODE_PATH=build/web-test/node_modules node tests/web/sky_oracle.js
//
// Every event of each stretch must be found by both, of the same kind, within 10 s (TT).
'use strict';
const path = require('path');
const {execFileSync} = require('child_process');
const jupitermoons = require('astronomia/jupitermoons');
const {Planet} = require('astronomia/planetposition');
const base = require('astronomia/base').default || require('astronomia/base');
const julian = require('astronomia/julian');

const root = path.resolve(__dirname, '../..');
const reference = path.join(root, 'build/release/web_reference');
const earth = new Planet(require('astronomia/data/vsop87Bearth').default);
const jupiter = new Planet(require('astronomia/data/vsop87Bjupiter').default);
// The Sun as the observer: Meeus computes the shadow as Jupiter's moons seen from the Sun.
const sun = {position: () => ({lon: 0, lat: 0, range: 0})};

// Meeus's X, Y are in the theory's unit of Jupiter's radius (71,398 km). The shadow's edge is
// Jupiter's flattened section (IAU equatorial and polar radii); the limb is the circle of the
// equatorial radius, as the published tables define their cone of visibility.
const unitKm = 71398;
const equatorial = 71492 / unitKm;
const flattening = 71492 / 66854;
const kmPerAu = 149597870.7;

// Outside (> 0) or inside (< 0) Jupiter's disc as seen from the observer, for Io behind it.
function depth(jde, observer) {
  const io = jupitermoons.e5(jde, observer, jupiter)[0];
  if (io.z <= 0) return {value: 1, io};
  const squash = observer === sun ? flattening : 1;
  return {value: Math.hypot(io.x, io.y * squash) / equatorial - 1, io};
}

function xyz(planet, jde) {
  const p = planet.position2000(jde);
  return [p.range * Math.cos(p.lat) * Math.cos(p.lon), p.range * Math.cos(p.lat) * Math.sin(p.lon),
          p.range * Math.sin(p.lat)];
}

// When the Earth sees what happens at Io at tIo: Io is behind Jupiter from the Sun, z radii.
function seenFromEarth(tIo, z) {
  const j = xyz(jupiter, tIo);
  const r = Math.hypot(...j);
  const io = j.map((v) => v * (1 + z * unitKm / kmPerAu / r));
  let t = tIo;
  for (let i = 0; i < 6; ++i) {
    const e = xyz(earth, t);
    t = tIo + base.lightTime(Math.hypot(io[0] - e[0], io[1] - e[1], io[2] - e[2]));
  }
  return t;
}

function bisect(f, a, b) {
  let fa = f(a);
  for (let i = 0; i < 40; ++i) {
    const m = (a + b) / 2;
    const fm = f(m);
    if ((fm > 0) === (fa > 0)) { a = m; fa = fm; } else { b = m; }
  }
  return (a + b) / 2;
}

function oracleEvents(from, to) {
  const events = [];
  const step = 1 / 96;
  for (const [observer, kinds] of [[earth, ['occultation_start', 'occultation_end']],
                                   [sun, ['eclipse_start', 'eclipse_end']]]) {
    const f = (t) => depth(t, observer).value;
    let prev = f(from - 0.1);
    for (let t = from - 0.1 + step; t <= to + 0.1; t += step) {
      const now = f(t);
      if ((prev > 0) !== (now > 0)) {
        const jde = bisect(f, t - step, t);
        const kind = now > 0 ? kinds[1] : kinds[0];
        if (observer === earth) {
          events.push({kind, t: jde});
        } else {
          // Seen from the Sun at jde: what happened at Io a light time (Sun to Jupiter) before.
          const r = Math.hypot(...xyz(jupiter, jde));
          const tIo = jde - base.lightTime(r);
          events.push({kind, t: seenFromEarth(tIo, depth(jde, sun).io.z)});
        }
      }
      prev = now;
    }
  }
  return events.filter((e) => e.t >= from && e.t < to).sort((a, b) => a.t - b.t);
}

function programEvents(from, to) {
  return execFileSync(reference, ['sky', String(from), String(to)]).toString().trim().split('\n')
      .filter((l) => l).map((l) => { const [kind, , t] = l.split(','); return {kind, t: Number(t)}; });
}

let failures = 0, compared = 0, worst = 0;
for (let year = 1600; year <= 2400; year += 50) {
  // Three days from the first of March of the year (TT), away from the edges by a tenth of a day.
  const from = julian.CalendarGregorianToJD(year, 3, 1);
  const to = from + 3;
  const ours = programEvents(from, to);
  const theirs = oracleEvents(from, to);
  const inner = (e) => e.t > from + 0.1 && e.t < to - 0.1;
  for (const e of theirs.filter(inner)) {
    const match = ours.find((o) => o.kind === e.kind && Math.abs(o.t - e.t) < 0.01);
    if (!match) {
      console.log(`${year}: ${e.kind} at JD ${e.t.toFixed(5)} not found by the program`);
      ++failures;
      continue;
    }
    const seconds = (match.t - e.t) * 86400;
    worst = Math.max(worst, Math.abs(seconds));
    ++compared;
    if (Math.abs(seconds) > 10) {
      console.log(`${year}: ${e.kind} at JD ${e.t.toFixed(5)}: ${seconds.toFixed(1)} s off`);
      ++failures;
    }
  }
  for (const o of ours.filter(inner)) {
    if (!theirs.some((e) => e.kind === o.kind && Math.abs(o.t - e.t) < 0.01)) {
      console.log(`${year}: the program's ${o.kind} at JD ${o.t.toFixed(5)} has no counterpart`);
      ++failures;
    }
  }
}
console.log(`sky oracle: ${compared} events compared, largest difference ${worst.toFixed(1)} s`);
if (compared < 80) { console.log('sky oracle: too few events compared'); ++failures; }
process.exit(failures ? 1 : 0);
