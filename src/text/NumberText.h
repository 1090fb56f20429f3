#pragma once
// Everything of the number-text library in one include.
#include "CalibrationMath.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "ErrorMessage.h"
#include "FloatFormat.h"
#include "IntegerText.h"
#include "IntervalText.h"
#include "LocaleSeparator.h"
