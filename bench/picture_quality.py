#!/usr/bin/python3
"""How close the shown picture comes to pictures of four classes.

Builds a set of 320 by 200 pictures from Debian's packages and from code:
photographs, illustrations, gradients and text, each class split in two
halves (A and B) by the order of its names, so that a change tuned on one
half can be checked on the other. Every picture is converted by tessra
convert as one frame with each encoder setting, exported as the display
shows it, and compared with the picture: PSNR over R, G and B, butteraugli's
3-norm (libjxl-devtools), a distance that follows what a person sees, bands
among it (lower is better), and for the gradients the rows that are one
flat colour across and the longest run of identical rows, against the
source's own. The bound is plain 4-bit rounding with no HAM limit.

Then video: flicker, the mean change of a shown component between frames of
a still with fresh noise each frame (ffmpeg's noise=alls=4), on two
photographs, an illustration and three smooth gradients, against
--dither off; and how a slow pan, a zoom and a pan over a sky are followed:
the PSNR against each source frame, with --steady on and off.

  bench/picture_quality.py BUILD_DIR WORK_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy as np
from PIL import Image

W, H = 320, 200

PHOTOGRAPHS = """backgrounds/Bridge_by_Sander_Klootwijk.jpg backgrounds/Dragonfly_by_Bolly.jpg
backgrounds/Kleiber_by_Lukas_Baubkus.jpg backgrounds/Picture_0B_by_freespace.jpg
backgrounds/Picture_1A_by_freespace.jpg backgrounds/Wine_by_Jakkub_Mede.jpg
backgrounds/aitzgorri_by_Aitzol_Berasategi.jpg backgrounds/free_by_Peter_Nerlich.jpg
backgrounds/friends_by_Aitzol_Berasategi.jpg backgrounds/life_by_Aitzol_Berasategi.jpg
backgrounds/mate/nature/Aqua.jpg backgrounds/mate/nature/Blinds.jpg backgrounds/mate/nature/Dune.jpg
backgrounds/mate/nature/FreshFlower.jpg backgrounds/mate/nature/Garden.jpg backgrounds/mate/nature/GreenMeadow.jpg
backgrounds/mate/nature/LadyBird.jpg backgrounds/mate/nature/RainDrops.jpg backgrounds/mate/nature/Storm.jpg
backgrounds/mate/nature/TwoWings.jpg backgrounds/mate/nature/Wood.jpg backgrounds/mate/nature/YellowFlower.jpg
backgrounds/picosdeeuropa_by_Aitzol_Berasategi.jpg backgrounds/seeding_by_Clements_Engelhardt.jpg
backgrounds/sunset_by_Aitzol_Berasategi.jpg backgrounds/Infinite-Sea_by_Aury88.jpg
backgrounds/analogpattern_by_Peter_Nerlich.jpg skimage/astronaut.png skimage/camera.png skimage/chelsea.png
skimage/coffee.png skimage/hubble_deep_field.jpg skimage/motorcycle_left.png skimage/retina.jpg skimage/rocket.jpg
wallpapers/BytheWater wallpapers/ColdRipple wallpapers/ColorfulCups wallpapers/DarkestHour wallpapers/EveningGlow
wallpapers/FallenLeaf wallpapers/Grey wallpapers/Kite wallpapers/OneStandsOut wallpapers/Path wallpapers/summer_1am
backgrounds/greentock_by_Peter_Nerlich.jpg""".split()

ILLUSTRATIONS = """backgrounds/2004default.jpg backgrounds/Fossa_by_Jasper_Roks.jpg
backgrounds/Painting-Colors_by__herobrine7gamer.jpg backgrounds/calla.png backgrounds/city.png backgrounds/desert.png
backgrounds/firstgeneration.jpg backgrounds/fluent-color.png backgrounds/focal-ubuntukylin.png
backgrounds/gnome/adwaita-l.webp backgrounds/gnome/blobs-l.svg backgrounds/gnome/drool-l.svg
backgrounds/gnome/dune-l.svg backgrounds/gnome/field-l.svg backgrounds/gnome/grid-l.webp
backgrounds/gnome/licorice-l.webp backgrounds/gnome/oceans.svg backgrounds/gnome/pixels-l.webp
backgrounds/gnome/truchet-l.webp backgrounds/gnome/wood-l.webp backgrounds/goldfish.png
backgrounds/mate/abstract/Elephants.jpg backgrounds/mate/abstract/Flow.png backgrounds/mate/abstract/Gulp.png
backgrounds/mate/desktop/Float-into-MATE.png backgrounds/mate/desktop/GreenTraditional.jpg backgrounds/rhythm.jpg
backgrounds/rollpaper.png backgrounds/string.jpg backgrounds/sway/Sway_Wallpaper_Blue_1366x768.png
backgrounds/the-mouse.jpg backgrounds/umang_by_Abhishek_Mudgal.jpg skimage/logo.png skimage/color.png
wallpapers/Altai wallpapers/Autumn wallpapers/Canopee wallpapers/Cascade wallpapers/Cluster wallpapers/Elarun
wallpapers/Flow wallpapers/FlyingKonqui wallpapers/Honeywave wallpapers/IceCold wallpapers/Kay wallpapers/Kokkini
wallpapers/MilkyWay wallpapers/Opal wallpapers/PastelHills wallpapers/Patak wallpapers/SafeLanding wallpapers/Shell
wallpapers/Volna""".split()

# Smooth wallpapers that are gradients in all but name; the rest are made.
GRADIENT_WALLPAPERS = """backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png
backgrounds/mate/desktop/Ubuntu-Mate-Radioactive-no-logo.png backgrounds/mate/desktop/Ubuntu-Mate-Warm-no-logo.png
backgrounds/mate/desktop/Stripes.png backgrounds/warty-final-ubuntu.png backgrounds/lomiri-default-background.png
backgrounds/gnome/vnc-l.webp backgrounds/gnome/symbolic-l.webp""".split()

TEXT_PICTURES = "skimage/page.png skimage/text.png".split()

PARAGRAPH = ("The quick brown fox jumps over the lazy dog. Hold and modify shows 4096 colours with six bitplanes: "
             "each pixel either sets one of sixteen base colours or changes one component of the colour before "
             "it. Edges of text show what that costs.")


def run(*command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def source_file(name):
    """The file a set name stands for."""
    if name.startswith('skimage/'):
        return '/usr/lib/python3/dist-packages/skimage/data/' + name[len('skimage/'):]
    if name.startswith('wallpapers/'):
        folder = '/usr/share/' + name + '/contents/images'
        sizes = sorted(os.listdir(folder), key=lambda f: int(f.split('x')[0]) * int(f.split('x')[1].split('.')[0]))
        return folder + '/' + sizes[-1]
    return '/usr/share/' + name


def scaled(source, out):
    """`source` scaled to fill 320 by 200 and cropped, as 8-bit RGB."""
    with tempfile.TemporaryDirectory() as work:
        if source.endswith('.svg'):
            run('rsvg-convert', '-w', '1280', source, '-o', work + '/svg.png')
            source = work + '/svg.png'
        run('ffmpeg', '-nostdin', '-y', '-i', source, '-vf',
            'scale=%d:%d:force_original_aspect_ratio=increase:flags=lanczos,crop=%d:%d,setsar=1,format=rgb24'
            % (W, H, W, H), '-frames:v', '1', out)


def made_gradients(folder, seed):
    """A vertical, a horizontal, a diagonal and a radial gradient, a sky
    over a ground and a sunset with a glowing sun, of colours from `seed`."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)

    def colour():
        return rng.uniform(0, 255, 3)

    def lerp(c0, c1, t):
        return c0[None, None, :] * (1 - t[..., None]) + c1[None, None, :] * t[..., None]

    def save(name, img):
        Image.fromarray(np.clip(np.round(img), 0, 255).astype(np.uint8)).save('%s/%s-%d.png' % (folder, name, seed))

    save('vertical', lerp(colour(), colour(), y / (H - 1)))
    save('horizontal', lerp(colour(), colour(), x / (W - 1)))
    a = rng.uniform(0, np.pi)
    t = (x - W / 2) * np.cos(a) + (y - H / 2) * np.sin(a)
    save('diagonal', lerp(colour(), colour(), (t - t.min()) / (t.max() - t.min())))
    r = np.hypot(x - rng.uniform(0, W), y - rng.uniform(0, H))
    save('radial', lerp(colour(), colour(), r / r.max()))
    top = np.array([rng.uniform(10, 60), rng.uniform(40, 110), rng.uniform(120, 220)])
    horizon = np.array([rng.uniform(150, 230), rng.uniform(180, 235), rng.uniform(200, 250)])
    sky = lerp(top, horizon, np.clip(y / (H * 0.75), 0, 1) ** 1.3)
    sky[int(H * 0.75):] = np.array([40, 50, 30]) + 20 * rng.random((H - int(H * 0.75), W, 1))
    save('sky', sky)
    c0, c1, c2 = np.array([60, 20, 90]), np.array([230, 90, 40]), np.array([255, 220, 120])
    t = y / (H - 1)
    img = np.where((t < 0.6)[..., None], lerp(c0, c1, t / 0.6), lerp(c1, c2, (t - 0.6) / 0.4))
    glow = np.exp(-np.hypot(x - rng.uniform(60, 260), y - rng.uniform(100, 160)) / 40.0)[..., None] * 0.6
    save('sunset', img * (1 - glow) + 255 * glow)


def made_text(folder, half, photographs):
    """Pages of text, titles and captions, rendered by ImageMagick."""
    size = ['-size', '%dx%d' % (W, H)]
    pictures = {
        'A': [
            size + ['-background', 'white', '-fill', 'black', '-font', 'DejaVu-Sans', '-pointsize', '13',
                    'caption:' + PARAGRAPH, 'black-on-white'],
            size + ['-background', '#102040', '-fill', '#ffe080', '-font', 'DejaVu-Serif', '-pointsize', '16',
                    'caption:' + PARAGRAPH, 'yellow-on-navy'],
            size + ['-background', 'black', '-fill', '#40ff40', '-font', 'DejaVu-Sans-Mono', '-pointsize', '11',
                    'caption:$ ls -l /usr/share\n' + PARAGRAPH + '\n$ make test\n100% tests passed', 'terminal'],
            size + ['gradient:#3060c0-#c0e0ff', '-fill', 'white', '-stroke', '#202020', '-strokewidth', '1', '-font',
                    'DejaVu-Sans-Bold', '-pointsize', '28', '-gravity', 'center', '-annotate', '0',
                    'Summer 2026\nHolidays', 'title-on-sky'],
            [photographs + '/backgrounds_mate_nature_Garden.png', '-fill', '#ffffffc0', '-draw',
             'rectangle 20,120 300,185', '-fill', 'black', '-font', 'Lato-Medium', '-pointsize', '14', '-annotate',
             '+30+145', 'A caption over a photograph', '-annotate', '+30+170', 'with a box behind it', 'caption-box'],
        ],
        'B': [
            size + ['-background', '#f4f0e0', '-fill', '#303030', '-font', 'URW-Bookman-Light', '-pointsize', '14',
                    'caption:' + PARAGRAPH, 'grey-on-cream'],
            size + ['-background', '#202020', '-fill', 'white', '-font', 'Lato-Medium', '-pointsize', '18',
                    'caption:' + PARAGRAPH, 'white-on-black'],
            size + ['-background', '#c02020', '-fill', 'white', '-font', 'DejaVu-Sans-Bold', '-pointsize', '22',
                    '-gravity', 'center', 'caption:SALE\nEverything must go', 'white-on-red'],
            size + ['gradient:#402060-#f0a040', '-fill', '#fff0d0', '-font', 'DejaVu-Serif-Bold', '-pointsize', '24',
                    '-gravity', 'center', '-annotate', '0', 'The End\nthanks for watching', 'credits-on-sunset'],
            [photographs + '/wallpapers_Path.png', '-fill', '#000000a0', '-draw', 'rectangle 0,150 320,200', '-fill',
             'white', '-font', 'DejaVu-Sans', '-pointsize', '13', '-annotate', '+10+172',
             'Subtitles look like this, white on a', '-annotate', '+10+190',
             'shaded band at the bottom of the picture', 'subtitles'],
        ],
    }
    for arguments in pictures[half]:
        out = '%s/text-%s.png' % (folder, arguments[-1])
        run('convert', *arguments[:-1], out + '.tmp.png')
        # 8-bit RGB, whatever depth ImageMagick chose.
        run('ffmpeg', '-nostdin', '-y', '-i', out + '.tmp.png', '-vf', 'format=rgb24', out)
        os.remove(out + '.tmp.png')


def build_set(work):
    """The picture set in WORK/set/CLASS-HALF/, made once."""
    root = work + '/set'
    if os.path.isdir(root):
        return root
    flat = work + '/flat'
    os.makedirs(flat, exist_ok=True)
    for cls, names in [('photographs', PHOTOGRAPHS), ('illustrations', ILLUSTRATIONS),
                       ('gradients', GRADIENT_WALLPAPERS), ('text', TEXT_PICTURES)]:
        for i, name in enumerate(names):
            folder = '%s/%s-%s' % (root, cls, 'AB'[i % 2])
            os.makedirs(folder, exist_ok=True)
            out = folder + '/' + name.replace('/', '_').rsplit('.', 1)[0] + '.png'
            scaled(source_file(name), out)
            run('cp', out, flat + '/' + os.path.basename(out))
    for seed in (1, 2, 3, 4):
        made_gradients('%s/gradients-%s' % (root, 'AB'[(seed + 1) % 2]), seed)
    for half in 'AB':
        made_text('%s/text-%s' % (root, half), half, flat)
    return root


def load(path):
    return np.asarray(Image.open(path).convert('RGB'), dtype=np.float64)


def psnr(a, b):
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def butteraugli(reference, shown):
    out = subprocess.run(['butteraugli_main', reference, shown, '--pnorm', '3'], capture_output=True,
                         text=True).stdout
    return next(float(line.split()[1]) for line in out.splitlines() if '3-norm' in line)


def longest_run_of_equal_rows(img):
    best = run = 1
    for y in range(1, len(img)):
        run = run + 1 if np.array_equal(img[y], img[y - 1]) else 1
        best = max(best, run)
    return best


def flat_rows(img):
    # Past the first pixels, which change from the black a row starts from.
    return int(sum(1 for row in img if (row[4:] == row[4]).all()))


def converted(build, source, options, work, frames=None):
    """The frames `source` shows through tessra convert with `options`."""
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    length = [] if frames else ['--duration', '0.04']
    subprocess.run([build + '/tessra', 'convert', source, work + '/out.tessra', '--no-audio', '--fps', '25'] +
                   length + options, check=True, stderr=subprocess.DEVNULL, env=env)
    run(build + '/tessra', 'export', work + '/out.tessra', work + '/shown')
    return sorted(work + '/shown/' + f for f in os.listdir(work + '/shown') if f.endswith('.png'))


def measure_picture(job):
    build, cls, source, label, options = job
    with tempfile.TemporaryDirectory() as work:
        if label == 'bound':
            q = (17 * np.floor(np.asarray(Image.open(source).convert('RGB'), dtype=np.float64) / 17 + 0.5))
            shown = work + '/bound.png'
            Image.fromarray(q.astype(np.uint8)).save(shown)
        else:
            shown = converted(build, source, options, work)[0]
        a, b = load(source), load(shown)
        return {'label': label, 'class': cls, 'picture': os.path.basename(source), 'psnr': psnr(a, b),
                'butteraugli': butteraugli(source, shown), 'run': longest_run_of_equal_rows(b),
                'sourceRun': longest_run_of_equal_rows(a), 'flatRows': flat_rows(b), 'sourceFlatRows': flat_rows(a)}


def clip_frames(path):
    raw = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24',
                          '-'], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(-1, H, W, 3).astype(np.float64)


def measure_clip(job):
    build, clip, label, options = job
    with tempfile.TemporaryDirectory() as work:
        shown = np.stack([load(f) for f in converted(build, clip, options, work, frames=True)])
    if os.path.basename(clip).startswith('noisy'):
        return label, clip, float(np.mean(np.abs(shown[1:] - shown[:-1])))
    source = clip_frames(clip)[:len(shown)]
    # From the 10th frame on, once the steady colours have had time to drift.
    return label, clip, float(np.mean([psnr(a, b) for a, b in zip(shown[10:], source[10:])]))


def make_clips(root, work):
    clips = work + '/clips'
    if os.path.isdir(clips):
        return clips
    os.makedirs(clips)
    for cls, name in [('photographs-A', 'backgrounds_mate_nature_Aqua'), ('photographs-B', 'skimage_astronaut'),
                      ('illustrations-A', 'wallpapers_Kay'), ('gradients-A', 'sky-1'), ('gradients-B', 'radial-2'),
                      ('gradients-A', 'vertical-1')]:
        run('ffmpeg', '-nostdin', '-y', '-loop', '1', '-i', '%s/%s/%s.png' % (root, cls, name), '-vf',
            'noise=alls=4:allf=t,format=rgb24', '-frames:v', '40', '-r', '25', '-c:v', 'ffv1',
            '%s/noisy-%s.mkv' % (clips, name))
    aqua = root + '/photographs-A/backgrounds_mate_nature_Aqua.png'
    run('ffmpeg', '-nostdin', '-y', '-loop', '1', '-i', aqua, '-vf',
        "scale=1280:800,crop=w=960:h=600:x='n*0.8':y=100,scale=320:200:flags=lanczos,setsar=1,format=rgb24",
        '-frames:v', '40', '-r', '25', '-c:v', 'ffv1', clips + '/pan.mkv')
    run('ffmpeg', '-nostdin', '-y', '-loop', '1', '-i', aqua, '-vf',
        "scale=1280:800,zoompan=z='1+0.002*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=320x200:fps=25,"
        "setsar=1,format=rgb24", '-frames:v', '60', '-c:v', 'ffv1', clips + '/zoom.mkv')
    run('ffmpeg', '-nostdin', '-y', '-loop', '1', '-i', root + '/gradients-A/sky-1.png', '-vf',
        "scale=1280:800,crop=w=960:h=600:x='n*0.8':y='100+n*0.5',scale=320:200:flags=lanczos,setsar=1,format=rgb24",
        '-frames:v', '40', '-r', '25', '-c:v', 'ffv1', clips + '/skypan.mkv')
    return clips


SETTINGS = [
    ('greedy, checkerboard', ['--encoder', 'greedy']),
    ('greedy, --dither off', ['--encoder', 'greedy', '--dither', 'off']),
    ('optimal, --dither auto', []),
    ('optimal, --dither off', ['--dither', 'off']),
    ('optimal, --dither rows', ['--dither', 'rows']),
    ('rgb, --dither auto', ['--error', 'rgb']),
    ('rgb, --dither off', ['--error', 'rgb', '--dither', 'off']),
    ('rgb, --dither rows', ['--error', 'rgb', '--dither', 'rows']),
    ('rgb, --dither checkerboard', ['--error', 'rgb', '--dither', 'checkerboard']),
    ('4-bit rounding (a bound)', None),
]


def main():
    build, work = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    root = build_set(work)
    pictures = [(cls, root + '/' + cls + '/' + f) for cls in sorted(os.listdir(root))
                for f in sorted(os.listdir(root + '/' + cls))]
    jobs = [(build, cls, path, label if options is not None else 'bound', options or [])
            for label, options in SETTINGS for cls, path in pictures]
    with Pool(min(os.cpu_count(), 10)) as pool:
        results = pool.map(measure_picture, jobs, chunksize=1)
    with open(work + '/pictures.json', 'w') as f:
        json.dump(results, f)
    classes = sorted(set(cls for cls, _ in pictures))
    print('mean PSNR (dB) / butteraugli 3-norm, each half of each class (count)')
    print('%-32s' % '' + ''.join('%20s' % ('%s (%d)' % (c, sum(1 for k, _ in pictures if k == c))) for c in classes))
    for label, options in SETTINGS:
        label = label if options is not None else 'bound'
        row = '%-32s' % label
        for c in classes:
            rs = [r for r in results if r['label'] == label and r['class'] == c]
            row += '%20s' % ('%.2f / %.3f' % (np.mean([r['psnr'] for r in rs]), np.mean([r['butteraugli'] for r in rs])))
        print(row)
    print('\ngradients whose longest run of identical rows is longer than the source\'s own')
    for label in ['optimal, --dither auto', 'rgb, --dither auto']:
        print('%-28s' % label + ' '.join('%s %d(%d)' % (r['picture'][:-4], r['run'], r['sourceRun']) for r in results
                                          if r['label'] == label and r['class'].startswith('gradients')
                                          and r['run'] > r['sourceRun']))
    print('\nmade gradients: rows one flat colour across, and the longest run of identical rows (source\'s own)')
    made = sorted(set(r['picture'] for r in results if r['class'].startswith('gradients') and '-' in r['picture']
                      and r['picture'].split('-')[0] in ('vertical', 'horizontal', 'diagonal', 'radial', 'sky')))
    for label in ['optimal, --dither auto', 'optimal, --dither rows', 'optimal, --dither off', 'rgb, --dither auto']:
        rs = {r['picture']: r for r in results if r['label'] == label}
        print('%-28s' % label + ' '.join('%s %d/%d(%d)' % (p[:-4], rs[p]['flatRows'], rs[p]['run'], rs[p]['sourceRun'])
                                          for p in made))

    clips = make_clips(root, work)
    clip_settings = [('--dither off', ['--dither', 'off']), ('auto', []), ('auto, --steady off', ['--steady', 'off']),
                     ('rows', ['--dither', 'rows']), ('rgb, --dither off', ['--error', 'rgb', '--dither', 'off']),
                     ('rgb, auto', ['--error', 'rgb']), ('rgb, --steady off', ['--error', 'rgb', '--steady', 'off'])]
    clip_jobs = [(build, clips + '/' + c, label, options) for label, options in clip_settings
                 for c in sorted(os.listdir(clips))]
    with Pool(os.cpu_count()) as pool:
        clip_results = pool.map(measure_clip, clip_jobs, chunksize=1)
    value = {(label, os.path.basename(c)): v for label, c, v in clip_results}
    noisy = sorted(c for c in os.listdir(clips) if c.startswith('noisy'))
    print('\nflicker on a noisy still: mean change of a shown component a frame, in levels (x --dither off)')
    for label, _ in clip_settings:
        print('%-20s' % label + ' '.join('%s %.2f (x%.2f)' % (c[6:-4], value[(label, c)],
                                                              value[(label, c)] / value[('--dither off', c)])
                                         for c in noisy))
    print('\nfollowing a slow pan, a zoom and a pan over a sky: mean PSNR against each source frame (dB)')
    for label, _ in clip_settings:
        print('%-20s' % label + ' '.join('%s %.2f' % (c, value[(label, c)]) for c in ['pan.mkv', 'zoom.mkv',
                                                                                      'skypan.mkv']))


if __name__ == '__main__':
    main()
