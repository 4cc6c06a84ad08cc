/*
 * TVEKGraphics.h: drawing help from the simulator.
 *
 * The simulator owns the graphics state: a plugin that draws tells it which
 * parts of the state it needs instead of setting them itself, binds textures
 * through it, converts between world positions and the local scene frame,
 * and draws text and numbers with the simulator's fonts. Every call goes
 * straight to the simulator; use them while drawing (inside a draw callback)
 * and on the main thread.
 *
 * Screen coordinates are pixels, x to the right and y up, with (0, 0) at the
 * lower left of the simulator's window. Colours are three floats, red, green
 * and blue, from 0 to 1.
 */
#ifndef TVEK_GRAPHICS_H
#define TVEK_GRAPHICS_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Graphics state -------------------------------------------------------- */

/* Asks for the state the next drawing needs; each argument is 0 (off) or 1
   (on). textureUnitCount is the number of texture units to enable, from 0.
   The simulator changes only what differs from its current state, so calling
   this before every piece of drawing is cheap. */
TVEK_API void TVEKSetGraphicsState(int fog, int textureUnitCount, int lighting,
                                   int alphaTesting, int alphaBlending, int depthTesting,
                                   int depthWriting);

/* ---- Textures -------------------------------------------------------------- */

/* Textures the simulator lends out, for TVEKGetTexture. */
#define TVEK_TEXTURE_INTERFACE 0  /* the sheet of the simulator's own interface */

/* Binds a texture number to a texture unit (0 is the first), through the
   simulator so that its idea of what is bound stays right. */
TVEK_API void TVEKBindTexture2d(int textureNumber, int textureUnit);
/* Fills outNumbers with count unused texture numbers. */
TVEK_API void TVEKGenerateTextureNumbers(int* outNumbers, int count);
/* The texture number of one of the simulator's textures (TVEK_TEXTURE_...),
   or 0 when it has none of that kind. */
TVEK_API int TVEKGetTexture(int which);

/* ---- Coordinates ----------------------------------------------------------- */

/* A world position (degrees of latitude and longitude, altitude in metres
   above mean sea level) in the local scene frame, in metres. */
TVEK_API void TVEKWorldToLocal(double latitude, double longitude, double altitude,
                               double* outX, double* outY, double* outZ);
/* The reverse: a point of the local frame as latitude, longitude, altitude. */
TVEK_API void TVEKLocalToWorld(double x, double y, double z, double* outLatitude,
                               double* outLongitude, double* outAltitude);

/* ---- Text and boxes ---------------------------------------------------------- */

/* The simulator's fonts. */
typedef int TVEKFontID;
#define TVEK_FONT_BASIC 0         /* fixed width, all characters */
#define TVEK_FONT_PROPORTIONAL 1  /* proportional, for longer texts */

/* The dark see-through box the simulator puts behind its own texts; the four
   edges in pixels. */
TVEK_API void TVEKDrawTranslucentDarkBox(int left, int top, int right, int bottom);

/* Draws UTF-8 text in a colour (three floats) with its first line's baseline
   starting at (x, y). wrapWidth, when not null, is the width in pixels at
   which lines are broken. Returns the number of lines drawn. */
TVEK_API int TVEKDrawString(const float* color, int x, int y, const char* text,
                            const int* wrapWidth, TVEKFontID font);
/* Draws a number with a fixed count of digits before and after the decimal
   point; showSign non-zero puts a sign before positive numbers too. */
TVEK_API void TVEKDrawNumber(const float* color, int x, int y, double value, int digits,
                             int decimals, int showSign, TVEKFontID font);
/* A font's character cell in pixels, and whether it only has digits (1) or
   every character (0). Each output may be null. */
TVEK_API void TVEKGetFontDimensions(TVEKFontID font, int* outCharWidth, int* outCharHeight,
                                    int* outDigitsOnly);
/* The width in pixels of the first length bytes of text in a font. */
TVEK_API float TVEKMeasureString(TVEKFontID font, const char* text, int length);

TVEK_END_DECLS

#endif
