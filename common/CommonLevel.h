#pragma once
// Scaling and conversion of values: a level 0-254 against a range, percentages of a range given
// in either order, a value raised or lowered by a percentage and a tolerance test on that,
// one-percent steps of a DALI level along the dimming curve, angles in degrees against degrees,
// minutes and seconds, and linear interpolation through two points. Rounding is half away
// from zero.

#include "platform/CString.h"
#include "platform/Types.h"

// The value of the range min-max for a level (-1 below 0, 255 above 254); percent (may be
// null) gets the level's whole percent of 254, 0 for a level out of range.
int LevelToRange(int nLevel, int nMin, int nMax, int* pnPercent);
// The level of a value of the range; the value itself is checked against 0-254 (-1 below,
// 255 above).
int RangeToLevel(int nValue, int nMin, int nMax);
// The percentage of a value held within a-b (a negative value counts as a); for a > b the
// scale runs backwards. Only the width of the range counts, as in ValueToPercent.
int ValueToPercentInRange(int nValue, int a, int b);
// The inverse, with the percent held within 0-100.
int PercentToValueInRange(int nPercent, int a, int b);
// The value raised / lowered by a percentage, computed in single precision and rounded.
int AddPercent(int nValue, int nPercent);
int SubtractPercent(int nValue, int nPercent);
// TRUE when the value lies within low-high and within the percentage around nominal.
BOOL IsWithinTolerance(int nValue, int nLow, int nHigh, int nNominal, int nPercent);
// The level one whole percent below (bDown) or above on the dimming curve, at least one level
// away, at the curve's ends min / max level; percent (may be null) gets the new level's percent.
int StepLevelByPercent(int nLevel, BOOL bDown, int nMinLevel, int nMaxLevel, int* pnPercent);
// The level of the first whole percent up or down that gives another level (held within
// 0-100 %); percent (may be null) gets that percent.
int StepPercentToNextLevel(int nLevel, BOOL bUp, int* pnPercent);

// Degrees, minutes and seconds of decimal degrees. Without sec the minute is rounded (a full
// 360 degrees becomes 0); with sec the seconds are rounded but not carried (they may be 60).
void DegreesToDms(double dDegrees, int* pnDeg, int* pnMin, int* pnSec);
double DmsToDegrees(int nDeg, int nMin, int nSec);
// Reads "D°M'S\"" (minutes and seconds optional); FALSE without a degree sign.
BOOL ParseDmsText(CString szText, int* pnDeg, int* pnMin, int* pnSec);
// "%03i°%02i'" or "%03i°%02i'%02i\"".
CString FormatDmsText(double dDegrees, BOOL bWithSeconds);

// y at x on the line through (x1, y1) and (x2, y2); 1.7e308 with ok FALSE when x1 equals x2.
double LinearInterpolate(double x1, double x2, double y1, double y2, double x, BOOL* pbOk);
