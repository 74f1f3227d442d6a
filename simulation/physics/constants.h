// The fixed numbers of the model, each in one place, with its unit and where it comes from.
// Everything else that needs one of them names it from here.
#pragma once

namespace sim {

// ---- The idealised model: circular orbits in the ecliptic, in units of the Earth's orbit.

// AU: the Earth's orbit is the model's unit of length.
inline constexpr double kEarthOrbit = 1.0;
// AU: Jupiter's mean distance from the Sun, rounded.
inline constexpr double kJupiterOrbit = 5.2;
// AU per day: light crosses one AU in 500 s (86400 s / 500 s); the unreduced speed of light.
inline constexpr double kLightSpeedC = 172.8;

// The reduction factor of the speed of light that a run accepts, whatever asks for it (the
// dialog, a parameter file, a link). Below the least, the screen's figures would need powers
// of ten (c/0.001 is light a thousand times faster than real); above the most, vRel/cSim
// (at most 9.12e-5 times the factor on these circles) would outgrow its field of seven
// characters, -9.1178 at 100000.
inline constexpr double kMinFactor = 0.001;
inline constexpr double kMaxFactor = 100000;

// Radians per day, the mean motions of the circles.
// 2 pi / 365.25 d, the Julian year.
inline constexpr double kOmegaEarth = 0.017202423838958484;
// 2 pi / (11.89 years of 365.25 d), Jupiter's sidereal period.
inline constexpr double kOmegaJupiter = 0.0014467976315356169;
// 2 pi / 1.77 d, Io's period about Jupiter.
inline constexpr double kOmegaIo = 3.549822207446094;
// Io's orbit in Jupiter radii: the sine of the half angle of Jupiter's shadow (and of its disc)
// as seen from Io's orbit is 1 / 5.91.
inline constexpr double kIoOrbitInJupiterRadii = 5.91;

// ---- The picture's scale of the model (pixels on the main window).

// Io's orbit is drawn with this radius, whatever the window's size.
inline constexpr int kIoOrbitPixels = 47;
// Pixel * AU: Jupiter's disc in a telescope row has the radius 2 * round(41.6 / distance),
// 16 pixels at the mean distance of 5.2 AU.
inline constexpr double kTelescopeDiscScale = 41.6;
// The telescope rows: the true one's centre this many pixels above the window's bottom, the
// perceived one kTelescopeRowSpacing above it.
inline constexpr int kTelescopeRowBottom = 50;
inline constexpr int kTelescopeRowSpacing = 64;

// ---- The real sky (--sky).

namespace sky {
// The light speed: 149,597,870,700 m per AU and 299,792,458 m/s give 499.004784 s per AU.
inline constexpr double kLightSpeed = 86400.0 / 499.004783836;  // AU per day, 173.1446
// IAU 2012: the astronomical unit in km.
inline constexpr double kKmPerAu = 149597870.7;
}  // namespace sky

}  // namespace sim
