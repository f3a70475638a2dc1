#pragma once

namespace nem {
// Single-precision constants of the motion arithmetic. Every conversion uses these exact float
// values, so two builds or two machines print the same digits.

inline constexpr float kDegreesToRadians = 0.017453292f; // radians per degree
inline constexpr float kRadiansToDegrees = 57.29578f;   // degrees per radian (float nearest 180/pi)
inline constexpr float kDegreesToTurns = 0.0027777778f; // turns per degree (float nearest 1/360)
inline constexpr float kPiF = 3.1415927f;
inline constexpr float kTwoPiF = 6.2831855f;

// Yaw rates up to 1.414 degrees per second are sensor noise on a resting controller.
inline constexpr float kGyroDeadband = 0.024678957f; // radians per second

// sqrt(0.5) as the single-precision square root of 0.5 rounds it.
inline constexpr float kSqrtHalf = 0.70710678118654752f;

} // namespace nem
