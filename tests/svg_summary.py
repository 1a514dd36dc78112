"""Reads an SVG drawn by chemins-dessiner with a real XML parser and prints
what the tests look at, one item a line, fields separated by tabs:

    size  <TAB> width <TAB> height, in points
    title <TAB> the lines of the picture's title, joined by " / "
    node  <TAB> id <TAB> classes <TAB> x of its label <TAB> label <TAB> y of its label
    heading <TAB> x of its text <TAB> y of its text <TAB> text (a column's heading)
    edge  <TAB> classes <TAB> tail <TAB> head <TAB> label [<TAB> x <TAB> y of the label]

Exits with status 1 and a message when the file is not well-formed XML."""

import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def texts(group):
    return [t.text or "" for t in group.findall(SVG + "text")]


def main(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        print("not well-formed XML: %s" % error, file=sys.stderr)
        return 1
    print("size\t%s\t%s" % (root.get("width").removesuffix("pt"), root.get("height").removesuffix("pt")))
    graph = root.find(SVG + "g")
    print("title\t" + " / ".join(texts(graph)))
    for group in graph.findall(SVG + "g"):
        classes = group.get("class", "").split()
        label = " ".join(texts(group))
        if "entete" in classes:
            first = group.find(SVG + "text")
            if first is not None:
                print("\t".join(["heading", first.get("x"), first.get("y"), label]))
        elif "node" in classes:
            first = group.find(SVG + "text")
            print("\t".join(["node", group.get("id", ""), " ".join(classes), first.get("x"), label, first.get("y")]))
        elif "edge" in classes:
            tail, head = group.find(SVG + "title").text.split("->")
            text = group.find(SVG + "text")
            place = [text.get("x"), text.get("y")] if text is not None else []
            print("\t".join(["edge", " ".join(classes), tail, head, label] + place))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
