#!/usr/bin/python3
"""Draws the interface's images: plain shapes and letters, no artwork of anyone else.

The generated files are committed, so a build needs no image tool. Run this again after changing
a drawing (needs Debian's python3-pil and fonts-roboto-unhinted):

    assets/img/make_images.py

The file names are the ones the QML asks for and are case-sensitive (wotlk.PNG included). The
race and class names follow the game-name tables the player record builds its icon names from.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"

# Race name (as the player record lower-cases it), faction, and the letters on the badge.
RACES = [
    ("human", "alliance", "Hu"),
    ("orc", "horde", "Or"),
    ("dwarf", "alliance", "Dw"),
    ("nightelf", "alliance", "NE"),
    ("undead", "horde", "Ud"),
    ("tauren", "horde", "Ta"),
    ("gnome", "alliance", "Gn"),
    ("troll", "horde", "Tr"),
    ("goblin", "neutral", "Gb"),
    ("bloodelf", "horde", "BE"),
    ("draenei", "alliance", "Dr"),
]
GENDERS = [("male", "M"), ("female", "F"), ("none", "")]
FACTION_COLORS = {
    "alliance": (47, 95, 179),
    "horde": (170, 44, 40),
    "neutral": (110, 110, 110),
}
CLASSES = [
    ("warrior", (140, 98, 57), "Wa"),
    ("paladin", (214, 138, 168), "Pa"),
    ("hunter", (112, 150, 70), "Hu"),
    ("rogue", (196, 178, 60), "Ro"),
    ("priest", (200, 200, 200), "Pr"),
    ("deathknight", (120, 30, 40), "DK"),
    ("shaman", (30, 90, 190), "Sh"),
    ("mage", (80, 160, 200), "Ma"),
    ("warlock", (110, 80, 160), "Wl"),
    ("druid", (210, 110, 30), "Dr"),
]
GRAY700 = (97, 97, 97)
WHITE = (255, 255, 255)


def font(style, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, "Roboto-%s.ttf" % style), size)


def out_path(relative):
    path = os.path.join(OUT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def centred_text(draw, box, text, fill, typeface):
    left, top, right, bottom = box
    x0, y0, x1, y1 = draw.textbbox((0, 0), text, font=typeface)
    x = left + (right - left - (x1 - x0)) / 2 - x0
    y = top + (bottom - top - (y1 - y0)) / 2 - y0
    draw.text((x, y), text, fill=fill, font=typeface)


def shade(color, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in color)


def badge(color, letters, corner_letter, rounded):
    """A 64 x 64 badge: a filled disc or rounded square with letters, drawn at 4x and reduced."""
    scale = 4
    size = 64 * scale
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    box = (2 * scale, 2 * scale, size - 2 * scale, size - 2 * scale)
    if rounded:
        draw.rounded_rectangle(box, radius=12 * scale, fill=shade(color, 0.75))
        inner = (5 * scale, 5 * scale, size - 5 * scale, size - 5 * scale)
        draw.rounded_rectangle(inner, radius=9 * scale, fill=color)
    else:
        draw.ellipse(box, fill=shade(color, 0.75))
        inner = (5 * scale, 5 * scale, size - 5 * scale, size - 5 * scale)
        draw.ellipse(inner, fill=color)
    text_color = WHITE if sum(color) < 560 else (40, 40, 40)
    centred_text(draw, (0, 0, size, size - 4 * scale), letters, text_color,
                 font("Black", 26 * scale))
    if corner_letter:
        disc = (size - 24 * scale, size - 24 * scale, size - 2 * scale, size - 2 * scale)
        draw.ellipse(disc, fill=(250, 250, 250), outline=shade(color, 0.6), width=2 * scale)
        centred_text(draw, disc, corner_letter, shade(color, 0.6), font("Black", 13 * scale))
    return image.resize((64, 64), Image.LANCZOS)


def races():
    for name, faction, letters in RACES:
        for gender, mark in GENDERS:
            image = badge(FACTION_COLORS[faction], letters, mark, rounded=False)
            image.save(out_path("races/races_%s-%s.png" % (name, gender)))
    badge((150, 150, 150), "?", "", rounded=False).save(out_path("races/races_error.png"))


def classes():
    for name, color, letters in CLASSES:
        badge(color, letters, "", rounded=True).save(out_path("classes/classes_%s.png" % name))
    badge((150, 150, 150), "?", "", rounded=True).save(out_path("classes/classes_error.png"))


def expansion_mark(text, color):
    scale = 4
    width, height = 120 * scale, 48 * scale
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, width - 1, height - 1), radius=10 * scale,
                           fill=shade(color, 0.7))
    draw.rounded_rectangle((3 * scale, 3 * scale, width - 3 * scale, height - 3 * scale),
                           radius=8 * scale, fill=color)
    centred_text(draw, (0, 0, width, height), text, WHITE, font("Black", 26 * scale))
    return image.resize((120, 48), Image.LANCZOS)


def expansions():
    save_gif([expansion_mark("BC", (46, 125, 50))], "expansions/bc.gif")
    expansion_mark("WotLK", (33, 100, 170)).save(out_path("expansions/wotlk.PNG"))


def arrows():
    scale = 4
    size = 50 * scale
    for name, color, points in [
        ("up", (56, 142, 60), [(25, 6), (46, 40), (4, 40)]),
        ("down", (198, 40, 40), [(4, 10), (46, 10), (25, 44)]),
    ]:
        image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.polygon([(x * scale, y * scale) for x, y in points], fill=color,
                     outline=shade(color, 0.6))
        image.resize((50, 50), Image.LANCZOS).save(out_path("%s.png" % name))


def speech_bubble(draw, box, fill, scale):
    left, top, right, bottom = box
    draw.rounded_rectangle((left, top, right, bottom - 40 * scale), radius=40 * scale, fill=fill)
    tail = [(left + 50 * scale, bottom - 42 * scale), (left + 110 * scale, bottom - 42 * scale),
            (left + 40 * scale, bottom)]
    draw.polygon(tail, fill=fill)


def logos():
    # The sign-in logo: a dark speech bubble with the product's initial and name.
    scale = 2
    size = 280 * scale
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    speech_bubble(draw, (20 * scale, 20 * scale, size - 20 * scale, size - 20 * scale),
                  (48, 48, 52), scale)
    centred_text(draw, (20 * scale, 30 * scale, size - 20 * scale, 150 * scale), "T",
                 (236, 236, 236), font("Black", 110 * scale))
    centred_text(draw, (20 * scale, 150 * scale, size - 20 * scale, 210 * scale), "TIRALO",
                 (200, 200, 205), font("Black", 40 * scale))
    image.resize((280, 280), Image.LANCZOS).save(out_path("dark.png"))

    # The about panel's round logo.
    scale = 2
    size = 256 * scale
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse((4 * scale, 4 * scale, size - 4 * scale, size - 4 * scale), fill=(48, 48, 52))
    draw.ellipse((14 * scale, 14 * scale, size - 14 * scale, size - 14 * scale),
                 fill=(68, 119, 187))
    speech_bubble(draw, (60 * scale, 62 * scale, size - 60 * scale, size - 50 * scale),
                  (245, 245, 245), scale)
    centred_text(draw, (60 * scale, 62 * scale, size - 60 * scale, size - 92 * scale), "T",
                 (68, 119, 187), font("Black", 80 * scale))
    image.resize((256, 256), Image.LANCZOS).save(out_path("logo/logo_round_256.png"))


def background():
    # A dark woven texture that tiles seamlessly (every term has the tile's period).
    size = 256
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    for y in range(size):
        for x in range(size):
            a = 2 * math.pi * x / size
            b = 2 * math.pi * y / size
            v = (math.sin(4 * a) * math.cos(4 * b) + 0.5 * math.sin(9 * a + 3 * b)
                 + 0.35 * math.cos(7 * b - 5 * a))
            level = int(38 + 9 * v)
            pixels[x, y] = (level, level + 3, level + 8)
    image.save(out_path("background.jpg"), quality=90)


def save_gif(frames, relative, duration=None):
    """GIF knows one fully transparent palette entry and no partial transparency: every frame is
    put on a key colour that becomes that entry, in one palette shared by all frames."""
    key = (255, 0, 255)
    flat = []
    for frame in frames:
        opaque = Image.new("RGB", frame.size, key)
        mask = frame.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
        opaque.paste(frame.convert("RGB"), mask=mask)
        flat.append(opaque)
    strip = Image.new("RGB", (flat[0].width, flat[0].height * len(flat)))
    for i, frame in enumerate(flat):
        strip.paste(frame, (0, i * frame.height))
    palette = strip.quantize(colors=63).convert("RGB").quantize(colors=64)
    entries = palette.getpalette()[:64 * 3]
    index = next(i for i in range(64) if tuple(entries[3 * i:3 * i + 3]) == key)
    indexed = [frame.quantize(palette=palette, dither=Image.NONE) for frame in flat]
    options = {"transparency": index}
    if len(indexed) > 1:
        options.update(save_all=True, append_images=indexed[1:], duration=duration, loop=0,
                       disposal=2)
    indexed[0].save(out_path(relative), **options)


def waiting_dots():
    # Three gray dots, one of them lit in turn, 240 ms each, looping.
    width, height = 120, 30
    frames = []
    for step in range(3):
        frame = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        draw = ImageDraw.Draw(frame)
        for dot in range(3):
            lit = step == dot
            radius = 9 if lit else 6
            gray = 110 if lit else 170
            cx, cy = 24 + 36 * dot, height // 2
            draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius),
                         fill=(gray, gray, gray, 255))
        frames.append(frame)
    save_gif(frames, "dots_wait_gray.gif", duration=240)


SVG_HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" '
            'viewBox="0 0 24 24">\n')


def write_svg(relative, body):
    with open(out_path(relative), "w", encoding="ascii") as svg:
        svg.write(SVG_HEAD + body + "</svg>\n")


def svg_icons():
    chevron = ('  <polyline points="15,4 7,12 15,20" fill="none" stroke="%s" '
               'stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>\n')
    write_svg("android_icons/ic_chevron_custom_left_white_24px.svg", chevron % "#ffffff")
    write_svg("android_icons/ic_chevron_custom_left_gray700_24px.svg", chevron % "#616161")
    write_svg("android_icons/ic_public_white_24px.svg",
              '  <g fill="none" stroke="#ffffff" stroke-width="1.6">\n'
              '    <circle cx="12" cy="12" r="9"/>\n'
              '    <ellipse cx="12" cy="12" rx="4" ry="9"/>\n'
              '    <line x1="3" y1="12" x2="21" y2="12"/>\n'
              '    <path d="M5 7.5h14M5 16.5h14"/>\n'
              '  </g>\n')
    write_svg("android_icons/ic_send_white_24px.svg",
              '  <path d="M3 20.5 21.5 12 3 3.5v6.6L15 12 3 13.9z" fill="#ffffff"/>\n')


def face(draw, size, color, scale, kind):
    width = 5 * scale
    margin = 10 * scale
    draw.ellipse((margin, margin, size - margin, size - margin), outline=color, width=width)
    if kind == "help":
        centred_text(draw, (0, 0, size, size), "?", color, font("Black", 54 * scale))
        return
    eye = 5 * scale
    for cx in (size * 0.37, size * 0.63):
        cy = size * 0.4
        draw.ellipse((cx - eye, cy - eye, cx + eye, cy + eye), fill=color)
    box = (size * 0.3, size * 0.42, size * 0.7, size * 0.74)
    if kind == "good":
        draw.arc(box, start=20, end=160, fill=color, width=width)
    else:
        box = (size * 0.3, size * 0.6, size * 0.7, size * 0.9)
        draw.arc(box, start=200, end=340, fill=color, width=width)


def png_icons():
    scale = 4
    size = 96 * scale
    for kind in ("good", "help", "bad"):
        for suffix, color in (("", GRAY700), ("_white", WHITE)):
            image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
            face(ImageDraw.Draw(image), size, color, scale, kind)
            image.resize((96, 96), Image.LANCZOS).save(
                out_path("android_icons/ic_action_%s%s.png" % (kind, suffix)))
    blue = (68, 119, 187)
    for suffix, filled in (("", False), ("_hovered", True)):
        image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        margin = 10 * scale
        draw.ellipse((margin, margin, size - margin, size - margin),
                     fill=blue if filled else None, outline=blue, width=5 * scale)
        centred_text(draw, (0, 0, size, size), "i", WHITE if filled else blue,
                     font("Black", 54 * scale))
        image.resize((96, 96), Image.LANCZOS).save(
            out_path("android_icons/ic_action_about_blue%s.png" % suffix))


def main():
    if not os.path.isdir(FONT_DIR):
        sys.exit("Roboto is missing: apt-get install fonts-roboto-unhinted")
    races()
    classes()
    expansions()
    arrows()
    logos()
    background()
    waiting_dots()
    svg_icons()
    png_icons()


if __name__ == "__main__":
    main()
