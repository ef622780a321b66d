// The meter's addition of a charge to its total, once and many times over: the total after n
// ticks of the same charge, exactly as n additions one after the other give it, in a number of
// steps that grows with the binary orders of magnitude the total passes, not with n.
#pragma once

#include <cstdint>
#include <optional>

namespace dialmeter {

// One addition as a tick makes it: charge + total in double precision, rounded once, when the
// total can hold it (a finite sum, also in the thousandths "Summa" stores); a sum it cannot
// hold leaves the total as it was (added).
std::optional<double> finite_sum(double total, double charge);
double added(double total, double charge);

// `times` additions of the same charge: added(added(total, charge), charge) and so on, bit for
// bit. While the total keeps its binary exponent, its representable values are the multiples
// of one spacing u, and each rounded sum moves it by round(charge / u) spacings, the same at
// every step (at an exact tie, the same after one step, which leaves the multiple even); so a
// run of steps within one exponent is one multiplication. Elsewhere (near 0, at a change of
// exponent, near the largest totals) the steps are taken one by one.
double repeated_sum(double total, double charge, std::uint64_t times);

}  // namespace dialmeter
