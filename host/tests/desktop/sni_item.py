#!/usr/bin/python3
"""Acts as a StatusNotifierItem host towards one item, for host tests.

Usage: sni_item.py SERVICE activate           left click (Activate 0 0)
       sni_item.py SERVICE menu LABEL          clicks the menu item with that label (com.canonical.dbusmenu)
       sni_item.py SERVICE menu-labels         prints the menu: "label|kind|toggle-state" per item, kind being
                                               separator, checkmark or standard
       sni_item.py SERVICE tooltip             prints the tooltip's title
       sni_item.py SERVICE icon X Y            prints "WIDTH HEIGHT A,R,G,B": the first pixmap's size and its pixel at X,Y
"""
import sys
import time

import dbus

ITEM = 'org.kde.StatusNotifierItem'
MENU = 'com.canonical.dbusmenu'


def layout(bus, service, menu_path):
    menu = bus.get_object(service, menu_path)
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature='s'), dbus_interface=MENU)
    return menu, [(int(child[0]), dict(child[1])) for child in root[2]]


def main(service, command, *rest):
    bus = dbus.SessionBus()
    item = bus.get_object(service, '/StatusNotifierItem')
    props = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    if command == 'activate':
        item.Activate(0, 0, dbus_interface=ITEM)
    elif command == 'tooltip':
        print(props.Get(ITEM, 'ToolTip')[2])
    elif command == 'icon':
        width, height, data = props.Get(ITEM, 'IconPixmap')[0]
        at = (int(rest[1]) * int(width) + int(rest[0])) * 4
        print(int(width), int(height), ','.join(str(int(b)) for b in data[at:at + 4]))
    elif command == 'menu-labels':
        _, children = layout(bus, service, props.Get(ITEM, 'Menu'))
        for _, p in children:
            kind = p.get('type', p.get('toggle-type', 'standard'))
            print('%s|%s|%s' % (p.get('label', ''), kind, int(p.get('toggle-state', -1))))
    elif command == 'menu':
        menu, children = layout(bus, service, props.Get(ITEM, 'Menu'))
        ids = [i for i, p in children if p.get('label') == rest[0]]
        if not ids:
            sys.exit('no menu item ' + rest[0])
        menu.Event(ids[0], 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())),
                   dbus_interface=MENU)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(*sys.argv[1:])
