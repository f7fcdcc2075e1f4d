#pragma once

#include "apps/oriprep/entry_context.h"

namespace orivex::oriprep {

// The four measurement entry screens of the main menu. Each returns when the
// user types "Q"; every datum typed is then in the data file and dataCount
// equals the number of data lines. kind is 'L' (lines) or 'P' (planes by
// azimuth of dip).
void enterLinearOrAzimuthData(EntryContext& context, MenuState& menu, char kind);
void enterStrikeData(EntryContext& context, MenuState& menu);
void enterSpecialLinearOrAzimuthData(EntryContext& context, MenuState& menu, char kind);
void enterSpecialStrikeData(EntryContext& context, MenuState& menu);

// False when the letter lies along the strike and so cannot tell the side
// of dip: "N" or "S" with a strike of 0, 180 or 360, "E" or "W" with 90 or
// 270.
bool directionFitsStrike(double strike, char letter);

// The angle of a typed field: an optional "-", digits, one optional point;
// anything else is 0.
double angleFromText(const std::string& text);

// The digits a NUMBER needs.
int digitsOf(long long number);

} // namespace orivex::oriprep
