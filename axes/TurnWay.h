#pragma once
// Whether a step's turn went the way the step asks. The gyro and the accelerometer each read a
// tilt against the step: a person who turned the other way shows on both, a server's wrong sign on
// one of them only. A turn about the vertical the accelerometer cannot see; there the evidence
// tells only of two turns that should go opposite ways reading the same way, which no server's
// mapping can make.

#include "GuideEvidence.h"
#include "GuideSteps.h"
#include "SignedPermutation.h"

#include <cstddef>
#include <optional>
#include <string>

namespace nem {

// The reported gyro axis that carried step k's turn from one rest to another, with sign -1 when it
// moved against the step; nullopt when the turn lies along no single axis.
std::optional<SignedAxis> readTurn(const GuideEvidence& evidence, std::size_t k,
                                   std::size_t fromRest, std::size_t toRest, double ticksPerSecond);

struct TiltWay {
    SignedAxis gyro;  // the reported gyro axis that carried the turn; sign -1: against the step
    SignedAxis accel; // the reported accel axis the new pose lies along; sign -1: opposite it
    bool otherWay() const { return gyro.sign < 0 && accel.sign < 0; }
};

// How the turn of step k (one that tilts into a new pose: front-up, left-side) from one rest to
// another read; nullopt for other steps, or when a sensor showed it along no single axis.
std::optional<TiltWay> readTiltWay(const GuideEvidence& evidence, std::size_t k,
                                   std::size_t fromRest, std::size_t toRest, double ticksPerSecond);

// For step k, the second of two turns about the vertical (turn-right): the reported gyro axis, with
// the sign it moved by, when the turn from one rest to another read on the same axis with the
// same sign as step k-1's turn did; nullopt otherwise.
std::optional<SignedAxis> sameWayAsTheTurnBefore(const GuideEvidence& evidence, std::size_t k,
                                                 std::size_t fromRest, std::size_t toRest,
                                                 double ticksPerSecond);

// "the front went down, not up, as gyro pitch and accel Z both read it"
std::string otherWayText(const GuideTurn& turn, const TiltWay& way);
// "turning right read like turning left, raising gyro yaw"
std::string sameWayText(std::size_t k, const SignedAxis& gyro);
// "step 2 (front-up)"
std::string stepLabel(std::size_t k);

} // namespace nem
