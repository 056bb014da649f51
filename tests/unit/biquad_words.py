#!/usr/bin/env python3
"""Expected coefficient words for tst_biquaddesign.cpp.

A separate transcription of the section designs in plain Python doubles
(IEEE binary64, the C library's tan/cos/pow), written term by term in the
order the designs define them. Prints the QTest rows of designWords_data;
paste the output there when a row is added or changed.
"""
import math

PI = math.pi
TWO_PI = 2.0 * math.pi
FS = 96000.0
T = 1.0 / 96000.0
D = 1.0
SCALE = 268435456.0  # 2^28


def freq(word):
    return 4.0 * math.pow(2.0, word / 4608.0)


def word(value):
    w = int(value * SCALE)  # truncates toward zero
    return w + 8


def bilinear(p2, p1, p0, q2, q1, q0, k, d):
    k2 = k * k
    B0 = p2 * k2 + p1 * k + p0
    B1 = 2.0 * (p0 - p2 * k2)
    B2 = p2 * k2 - p1 * k + p0
    A0 = q2 * k2 + q1 * k + q0
    A1 = 2.0 * (q0 - q2 * k2)
    A2 = q2 * k2 - q1 * k + q0
    s = A0 * d
    return [B0 / s, B1 / s, B2 / s, -A1 / s, -A2 / s]


def bell(g, f, q, d, t):
    A = math.pow(10.0, g / 20.0)
    w = TWO_PI * f
    tt = math.tan(PI * f * t)
    K = w / tt
    k = (A - 1.0) / (A + 1.0)
    a = 2.0 * tt / (0.3023944391 * q * t)
    return bilinear(1.0, (1.0 + k) * a, w * w, 1.0, (1.0 - k) * a, w * w, K, d)


def constant_q_bell(g, f, q, d, t):
    A = math.pow(10.0, g / 20.0)
    w = TWO_PI * f
    tt = math.tan(PI * f * t)
    K = w / tt
    a = 2.0 * tt / (q * t)
    p1 = a * A if A >= 1.0 else a
    q1 = a / A if A < 1.0 else a
    return bilinear(1.0, p1, w * w, 1.0, q1, w * w, K, d)


def lf_shelf(g, f, d, t):
    A = math.pow(10.0, g / 20.0)
    w = TWO_PI * f
    K = w / math.tan(PI * f * t)
    P = TWO_PI * w * A / (A + 1.0)
    M = TWO_PI * w / (A + 1.0)
    s = (K + M) * d
    return [(K + P) / s, (P - K) / s, 0.0, (K - M) / s, 0.0]


def hf_shelf(g, f, d, t):
    A = math.pow(10.0, g / 20.0)
    w = TWO_PI * f
    K = w / math.tan(PI * f * t)
    W = 0.159 * w
    p = A / (A + 1.0)
    q = 1.0 / (A + 1.0)
    s = (W + q * K) * d
    return [(W + p * K) / s, (W - p * K) / s, 0.0, (q * K - W) / s, 0.0]


def pass2(high, q, f, d, t, fs):
    c = 2.0 * fs
    ww = 2.0 * fs * math.tan(PI * f * t)
    D0 = c * c + ww * ww + c * ww / q
    s = D0 * d
    r4 = 2.0 * (c * c - ww * ww) / s
    r5 = -(c * c + ww * ww - c * ww / q) / s
    if high:
        b0 = c * c / s
        return [b0, -2.0 * c * c / s, b0, r4, r5]
    b0 = ww * ww / s
    return [b0, 2.0 * ww * ww / s, b0, r4, r5]


def pass1(high, f, d, t, fs):
    c = 2.0 * fs
    ww = 2.0 * fs * math.tan(PI * f * t)
    s = (c + ww) * d
    if high:
        return [c / s, -c / s, 0.0, (c - ww) / s, 0.0]
    return [ww / s, ww / s, 0.0, (c - ww) / s, 0.0]


def band_pass(q, f, t):
    x = 1.0 / q
    r = math.sqrt(x * x + 4.0)
    e = math.tan(PI * t * f * (r + x) / 2.0)
    g = math.tan(PI * t * f * (r - x) / 2.0)
    s = 1.0 + (e - g) + e * g
    b0 = (e - g) / s
    return [b0, 0.0, -b0, (2.0 - 2.0 * e * g) / s, -(1.0 - (e - g) + e * g) / s]


def notch(f, width, d, t):
    rho = [0.9995, 0.9975, 0.995, 0.993][min(max(width, 0), 3)]
    C = math.cos(TWO_PI * f * t)
    return [1.0 / d, -2.0 * C / d, 1.0 / d, 2.0 * rho * C / d, -(rho * rho) / d]


Q2 = 0.707106781187
# (row name, design, gain dB, frequency word, Q, width index)
ROWS = [
    ("bell flat 200 Hz", "Bell", 0.0, 26007, 2.41, 0),
    ("bell flat 1600 Hz", "Bell", 0.0, 39831, 2.41, 0),
    ("bell +6 dB 1 kHz Q2", "Bell", 6.0, 36707, 2.0, 0),
    ("bell -12 dB 400 Hz", "Bell", -12.0, 30615, 4.319, 0),
    ("constant-Q bell +6 dB", "ConstantQBell", 6.0, 36707, 2.0, 0),
    ("constant-Q bell -6 dB", "ConstantQBell", -6.0, 36707, 2.0, 0),
    ("LF shelf 0 dB 63 Hz", "LFShelf", 0.0, 18327, 0.0, 0),
    ("LF shelf +12 dB 63 Hz", "LFShelf", 12.0, 18327, 0.0, 0),
    ("HF shelf +12 dB 7 kHz", "HFShelf", 12.0, 49643, 0.0, 0),
    ("HF shelf -9 dB 7 kHz", "HFShelf", -9.0, 49643, 0.0, 0),
    ("HPF Butterworth 1 kHz", "HPF", 0.0, 36707, Q2, 0),
    ("LPF Butterworth 1 kHz", "LPF", 0.0, 36707, Q2, 0),
    ("LPF Butterworth 4 kHz", "LPF", 0.0, 45922, Q2, 0),
    ("HPF Butterworth 8 kHz", "HPF", 0.0, 50530, Q2, 0),
    ("HPF third order 4 kHz", "HPF", 0.0, 45922, 1.0, 0),
    ("LPF fourth order low Q", "LPF", 0.0, 36707, 0.541196100146, 0),
    ("LPF fourth order high Q", "LPF", 0.0, 36707, 1.306562964876, 0),
    ("LPRC 4 kHz", "LPRC", 0.0, 45922, 0.0, 0),
    ("HPRC 4 kHz", "HPRC", 0.0, 45922, 0.0, 0),
    ("band-pass 12 kHz Q 2.9", "BandPass", 0.0, 53226, 2.9, 0),
    ("notch 1 kHz width -1", "Notch", 0.0, 36707, 0.0, -1),
    ("notch 1 kHz width 1", "Notch", 0.0, 36707, 0.0, 1),
    ("notch 1 kHz width 2", "Notch", 0.0, 36707, 0.0, 2),
    ("notch 1 kHz width 7", "Notch", 0.0, 36707, 0.0, 7),
]


def design(name, g, f, q, width):
    if name == "Bell":
        return bell(g, f, q, D, T)
    if name == "ConstantQBell":
        return constant_q_bell(g, f, q, D, T)
    if name == "LFShelf":
        return lf_shelf(g, f, D, T)
    if name == "HFShelf":
        return hf_shelf(g, f, D, T)
    if name == "HPF":
        return pass2(True, q, f, D, T, FS)
    if name == "LPF":
        return pass2(False, q, f, D, T, FS)
    if name == "LPRC":
        return pass1(False, f, D, T, FS)
    if name == "HPRC":
        return pass1(True, f, D, T, FS)
    if name == "BandPass":
        return band_pass(q, f, T)
    if name == "Notch":
        return notch(f, width, D, T)
    raise ValueError(name)


for row, name, g, fw, q, width in ROWS:
    words = ", ".join(str(word(v)) for v in design(name, g, freq(fw), q, width))
    print(f'    Row("{row}", {name}, {g!r}, {fw}, {q!r}, {width}, {{{words}}});')
